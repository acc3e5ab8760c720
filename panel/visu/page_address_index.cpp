/*
 * Keeps a map from address key to page positions and checks it against the generation counter and
 * the page list before each hand-over. A change made by one page's handler is therefore seen
 * before the next page is looked up.
 */
#include "page_address_index.h"

#include <algorithm>

#include "qframe_eib_control.h"
#include "qframe_eib_control_container.h"

void CPage_Address_Index::rebuild(const std::vector<CQFrame_Eib_Control_Container*>& pages) {
  m_pages_of.clear();
  std::vector<uint32_t> keys;
  for (size_t i = 0; i < pages.size(); ++i) {
    keys.clear();
    pages[i]->address_keys(keys);
    for (uint32_t key : keys) m_pages_of[key].push_back(static_cast<int>(i));
  }
  m_built_for = pages;
  // Read after the pages brought their own indexes up to date.
  m_generation = CQFrame_Eib_Control_Container::address_generation();
  m_built = true;
}

void CPage_Address_Index::on_eib_telegram(const std::vector<CQFrame_Eib_Control_Container*>& pages,
                                          const _eib_telegram& telegram) {
  const uint32_t key = CQFrame_Eib_Control::address_key(telegram.dest);
  int next = 0;
  for (;;) {
    if (!m_built || m_generation != CQFrame_Eib_Control_Container::address_generation() ||
        m_built_for != pages)
      rebuild(pages);
    const auto it = m_pages_of.find(key);
    if (it == m_pages_of.end()) return;
    // The map may be rebuilt between two pages, so the search resumes by position, not by
    // iterator: with positions 1, 4, 6 and next at 2 it finds 4.
    const auto pos = std::lower_bound(it->second.begin(), it->second.end(), next);
    if (pos == it->second.end()) return;
    const int page = *pos;
    next = page + 1;
    pages[static_cast<size_t>(page)]->on_eib_telegram(telegram);
  }
}
