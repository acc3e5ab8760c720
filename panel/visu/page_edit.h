// Helpers of page editing shared by paste and new controls: fresh group
// numbers, free control names and the page numbers of phone-app controls.
// They look at every page widget (visu_page_services.h). GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

class CQFrame_Eib_Control;

// A group number for a new group: the current time in seconds since 1970
// (clock seam), moved on past every number handed out before and every
// number a control on any page uses, so two groups made within the same
// second never merge.
uint32_t NewGroupId();

// True when a control of any page is named name (compared as Latin-1).
bool ControlNameInUse(const QString& name);

// name_for(n) for the first n from `first` on whose name no control of any
// page uses.
template <class NameFor>
QString FreeControlName(int first, NameFor name_for) {
  for (int n = first;; ++n) {
    const QString name = name_for(n);
    if (!ControlNameInUse(name)) return name;
  }
}

// The phone-app page number (Typ 28, AndroidPage) for a control that would
// otherwise get `start`: one more than the highest number above 0 used by
// the other phone-app controls of all user pages when that is at least
// start, never above 16. `except` is left out of the search.
int NextAndroidPage(int start, const CQFrame_Eib_Control* except);

// Empties the five data-point slots (names and resolved records).
struct _eib_control;
void ClearControlDataPoints(_eib_control& record);
