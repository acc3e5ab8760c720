/*
 * Holds the process-wide list of page widgets and the main window pointer, neither of them owned,
 * and looks up pages and the editor for callers.
 */
#include "visu_page_services.h"

#include <algorithm>

#include "qframe_eib_control_container.h"
#include "shell/base/shell_globals.h"

namespace {

CPage_Main_Services* s_main = nullptr;

std::vector<CQFrame_Eib_Control_Container*>& Pages() {
  // Built on first use, so the list is ready whenever a page registers.
  static std::vector<CQFrame_Eib_Control_Container*> pages;
  return pages;
}

}  // namespace

// A MaxDlg of 256 gives 245, a negative one 0.
int VisuUserPageCount() { return std::max(0, std::min<int>(g_config.MaxDlg, FIRST_SPECIAL_PAGE)); }

const std::vector<CQFrame_Eib_Control_Container*>& PageWidgets() { return Pages(); }

void RegisterPageWidget(CQFrame_Eib_Control_Container* page, bool add) {
  std::vector<CQFrame_Eib_Control_Container*>& pages = Pages();
  // Removing first keeps a page from being listed twice; adding it again moves it to the end.
  pages.erase(std::remove(pages.begin(), pages.end(), page), pages.end());
  if (add) pages.push_back(page);
}

CQFrame_Eib_Control_Container* FindPageWidget(int page) {
  if (page < 0 || page >= VisuUserPageCount()) return nullptr;
  for (CQFrame_Eib_Control_Container* widget : Pages()) {
    if (widget->m_page_number == page) return widget;
  }
  return nullptr;
}

CPage_Main_Services* PageMainServices() { return s_main; }
void SetPageMainServices(CPage_Main_Services* services) { s_main = services; }

CPage_Editor_Page_Services* PageEditorPages() {
  if (!g_config.EditMode) return nullptr;
  return dynamic_cast<CPage_Editor_Page_Services*>(PageEditor());
}
