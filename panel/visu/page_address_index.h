// Which pages take a telegram: one index of group address -> the pages
// (by their position in the page list) whose controls list it, built from
// the pages' own address indexes and rebuilt before the next telegram
// whenever the controls or addresses of any page changed. A telegram then
// reaches the pages that take it, in page order, and on each page only the
// controls bound to its address, shown or not.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "eib_telegram.h"

class CQFrame_Eib_Control_Container;

class CPage_Address_Index {
 public:
  // Hands the telegram to every page of pages that takes its destination,
  // in list order. A page that comes to take the address while an earlier
  // page handles the telegram gets it too, as a walk over all pages would
  // give it.
  void on_eib_telegram(const std::vector<CQFrame_Eib_Control_Container*>& pages,
                       const _eib_telegram& telegram);

 private:
  void rebuild(const std::vector<CQFrame_Eib_Control_Container*>& pages);

  // Address key -> positions in the page list, ascending.
  std::unordered_map<uint32_t, std::vector<int>> m_pages_of;
  std::vector<CQFrame_Eib_Control_Container*> m_built_for;
  uint64_t m_generation = 0;
  bool m_built = false;
};
