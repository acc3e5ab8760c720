// Group addresses as the installer types them: what reads as an address and
// what is refused (never taken as 0/0/0).
#include <gtest/gtest.h>

#include <QString>

#include "visu/group_address_text.h"

namespace {

struct AddressCase {
  const char* typed;
  int result;
  int a, b, c;              // the address read; the untouched 9/9/9 when refused
  GroupAddressFault fault;  // why a refused text is none
};

TEST(VisuGroupAddressText, ReadsAddressesAndRefusesWhatIsNone) {
  const AddressCase cases[] = {
      {"1/2/3", 1, 1, 2, 3, GroupAddressFault::None},
      {"1 / 2 / 3", 1, 1, 2, 3, GroupAddressFault::None},
      {"  1/  2/  3", 1, 1, 2, 3, GroupAddressFault::None},
      {"1.2.3", 1, 1, 2, 3, GroupAddressFault::None},
      {"1-2-3", 1, 1, 2, 3, GroupAddressFault::None},
      {"1,2,3", 1, 1, 2, 3, GroupAddressFault::None},
      {"1;2;3", 1, 1, 2, 3, GroupAddressFault::None},
      {"1 2 3", 1, 1, 2, 3, GroupAddressFault::None},
      {"/1/2/3", 1, 1, 2, 3, GroupAddressFault::None},
      {"-1/2/3", 0, 9, 9, 9, GroupAddressFault::NotAnAddress},  // a sign, not a separator
      {" -1.2.3", 0, 9, 9, 9, GroupAddressFault::NotAnAddress},
      {"1/2/3/4", 1, 1, 2, 3, GroupAddressFault::None},  // further numbers are ignored
      {"1/2/3/Licht", 1, 1, 2, 3, GroupAddressFault::None},
      {"1/2/3 Licht", 0, 9, 9, 9, GroupAddressFault::NotAnAddress},  // blanks go: "3Licht"
      {"1/2047", 1, 1, 7, 255, GroupAddressFault::None},
      {"31/7/255", 1, 31, 7, 255, GroupAddressFault::None},
      {"", 1, 0, 0, 0, GroupAddressFault::None},
      {"   ", 1, 0, 0, 0, GroupAddressFault::None},
      {"7", 0, 9, 9, 9, GroupAddressFault::Unfinished},
      {"Licht", 0, 9, 9, 9, GroupAddressFault::NotAnAddress},
      {"Licht/Flur", 0, 9, 9, 9, GroupAddressFault::NotAnAddress},
      {"300/1/1", 0, 9, 9, 9, GroupAddressFault::OutOfRange},  // above 255: no address, not 44/1/1
      {"21/0/300", 0, 9, 9, 9, GroupAddressFault::OutOfRange},
      {"1/65536", 0, 9, 9, 9, GroupAddressFault::OutOfRange},
      {"1/2/x", 0, 9, 9, 9, GroupAddressFault::NotAnAddress},
      {"1a/2/3", 0, 9, 9, 9, GroupAddressFault::NotAnAddress},
      {"0000001/2/3", 1, 1, 2, 3, GroupAddressFault::None},
      {"99999999999/2/3", 0, 9, 9, 9, GroupAddressFault::OutOfRange},
      // A three-level address still being typed is none, not the two-level
      // form of its first two numbers (20/3 is 20/0/3).
      {"20/3/", 0, 9, 9, 9, GroupAddressFault::Unfinished},
      {"20/3-", 0, 9, 9, 9, GroupAddressFault::Unfinished},
      {"20//3", 0, 9, 9, 9, GroupAddressFault::Unfinished},
      {" 20 / 3 / ", 0, 9, 9, 9, GroupAddressFault::Unfinished},
      {"20/3 ", 1, 20, 0, 3, GroupAddressFault::None},
      {"20/3/7/", 1, 20, 3, 7, GroupAddressFault::None},
  };
  for (const AddressCase& c : cases) {
    uint8_t addr[3] = {9, 9, 9};
    EXPECT_EQ(eib_addr_from_string(QString::fromLatin1(c.typed), addr), c.result) << c.typed;
    EXPECT_EQ(addr[0], c.a) << c.typed;
    EXPECT_EQ(addr[1], c.b) << c.typed;
    EXPECT_EQ(addr[2], c.c) << c.typed;
    EXPECT_EQ(eib_addr_fault(QString::fromLatin1(c.typed)), c.fault) << c.typed;
  }
}

TEST(VisuGroupAddressText, ReadsOnlyTheFirst64Characters) {
  uint8_t addr[3] = {9, 9, 9};
  EXPECT_EQ(eib_addr_from_string(QString(62, QLatin1Char(' ')) + QStringLiteral("1/2"), addr), 0);
  EXPECT_EQ(eib_addr_from_string(QStringLiteral("1/2/3/") + QString(80, QLatin1Char('x')), addr),
            1);
  EXPECT_EQ(addr[2], 3);
}

TEST(VisuGroupAddressText, WritesThreeAlignedNumbers) {
  const uint8_t none[3] = {0, 0, 0};
  const uint8_t some[3] = {10, 0, 255};
  EXPECT_EQ(eib_addr_to_string(none), QStringLiteral("  0/  0/  0"));
  EXPECT_EQ(eib_addr_to_string(some), QStringLiteral(" 10/  0/255"));
}

}  // namespace
