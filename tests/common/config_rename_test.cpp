// The logic file's texts told apart: a rename of data points only, or
// anything else.
#include <gtest/gtest.h>

#include <string>

#include "config.h"

namespace {

TEST(LogicFileRenames, OnlyDataPointNamesEachRenamedWherever) {
  // Licht stands in both blocks and Pumpe in one, so a rename of Licht counts only when both
  // places change.
  const std::string before =
      "[Control_0]\nUseIt=1\nName=Eins\nEibUnitIn_0=Licht\nEibUnitOut_1=Pumpe\n\n"
      "[Control_1]\nUseIt=1\nName=Zwei\nEibUnitSperre=Licht\n\n";
  struct Case {
    const char* what;
    std::string after;
    bool renames;
    DataPointRenames expected;
  };
  const auto replaced = [&before](const std::string& from, const std::string& to,
                                  std::string text = std::string()) {
    if (text.empty()) text = before;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text cannot be replaced again without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  // Turning Pumpe into Licht is no rename, because Licht is still in use and the two points could
  // not be told apart afterwards. An unchanged file gives false as well, since nothing was
  // renamed.
  const Case cases[] = {
      {"a name renamed everywhere",
       replaced("=Licht\n", "=Licht_Flur\n"),
       true,
       {{"Licht", "Licht_Flur"}}},
      {"two names renamed",
       replaced("=Licht\n", "=Licht_Flur\n", replaced("=Pumpe\n", "=Pumpe2\n")),
       true,
       {{"Licht", "Licht_Flur"}, {"Pumpe", "Pumpe2"}}},
      {"a block's own name", replaced("Name=Eins", "Name=Drei"), false, {}},
      {"renamed in one place only",
       replaced("EibUnitIn_0=Licht", "EibUnitIn_0=Licht_Flur"),
       false,
       {}},
      {"a name becomes another that stays", replaced("=Pumpe\n", "=Licht\n"), false, {}},
      {"a block added", before + "[Control_2]\nUseIt=1\n\n", false, {}},
      {"the same file", before, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataPointRenames renames;
    EXPECT_EQ(LogicFileRenamesOnly(before, c.after, renames), c.renames);
    // The list is compared only after a true result; its content after false is left open.
    if (c.renames) EXPECT_EQ(renames, c.expected);
  }
}

}  // namespace
