// The texts a configured address may take: a full dotted quad everywhere, a
// host name where the daemon looks names up, never a short or numeric form
// the C library would expand to another host.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "ipv4_text.h"

TEST(Ipv4Text, DottedQuadsHostNamesAndWhatIsNeither) {
  struct Case {
    const char* text;
    bool quad;
    bool name;
  };
  const Case cases[] = {
      {"192.168.0.10", true, false},
      {"0.0.0.0", true, false},
      {"255.255.255.255", true, false},
      {"localhost", false, true},
      {"wr-dach.example", false, true},
      {"knx1", false, true},
      {"192.168.1", false, false},
      {"127.1", false, false},
      {"2130706433", false, false},
      {"0x7f000001", false, false},
      {"0x7f.1", false, false},
      {"127.0.0.1.5", false, false},
      {"192.168.1.300", false, false},
      {"010.0.0.1", false, false},
      {"", false, false},
      {" 10.0.0.1", false, false},
      {"host name", false, false},
      {"-host", false, false},
      {"host-.example", false, false},
      {"a..b", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsIpv4Address(c.text), c.quad);
    EXPECT_EQ(IsHostName(c.text), c.name);
    EXPECT_EQ(IsIpv4AddressOrHostName(c.text), c.quad || c.name);
  }
  EXPECT_FALSE(IsIpv4Address(nullptr));
  EXPECT_FALSE(IsHostName(nullptr));
}

TEST(Ipv4Text, ParseTakesOnlyAFullDottedQuad) {
  in_addr addr{};
  ASSERT_TRUE(ParseIpv4Address("10.1.2.3", &addr));
  EXPECT_EQ(ntohl(addr.s_addr), 0x0A010203u);
  for (const char* text : {"10.1.2", "10.258", "10.1.2.3.4", "x"}) {
    in_addr kept{};
    kept.s_addr = htonl(0x01020304u);
    EXPECT_FALSE(ParseIpv4Address(text, &kept)) << text;
    EXPECT_EQ(ntohl(kept.s_addr), 0x01020304u) << text;
  }
  EXPECT_FALSE(ParseIpv4Address(nullptr, &addr));
}

// A short form is refused before any look-up, with one line naming it.
TEST(Ipv4Text, LookupRefusesAShortForm) {
  char dotted[INET_ADDRSTRLEN] = "x";
  std::string official = "x";
  EXPECT_FALSE(LookupHostIPv4("127.1", dotted, sizeof(dotted), official));
  EXPECT_STREQ(dotted, "");
  EXPECT_TRUE(official.empty());
  ASSERT_TRUE(LookupHostIPv4("127.0.0.1", dotted, sizeof(dotted), official));
  EXPECT_STREQ(dotted, "127.0.0.1");
}
