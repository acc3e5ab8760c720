// Bus-link settings files: defaults, conversions and the writers' orders.
#include "settings_buses.h"

#include <gtest/gtest.h>

#include "settings_test_dir.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using SettingsBusesTest = SettingsFileTest;

TEST_F(SettingsBusesTest, EibdDefaultsTunnelsAndSenderAddress) {
  auto eibd = std::make_unique<_eibd_config>();
  ReadEibd(dir, "", *eibd, nullptr);
  EXPECT_EQ(eibd->UseEibd, 1);
  EXPECT_EQ(eibd->UartMode, 2);
  EXPECT_STREQ(eibd->CommPort, "/dev/ttyS0");
  EXPECT_STREQ(eibd->IPAddrLocal, "0.0.0.0");
  EXPECT_EQ(eibd->TestLinkedAddress, 1);
  for (int t = 0; t < EIBD_TUNNEL_COUNT; ++t) {
    // Without a file the first tunnel alone is on.
    EXPECT_EQ(eibd->KnxNetIp_Use_It[t], t == 0 ? 1 : 0);
    EXPECT_EQ(eibd->KnxNetIp_Port[t], 3671);
  }
  EXPECT_STREQ(eibd->SceneAddress.Name, "");
  EXPECT_FALSE(std::filesystem::exists(dir + "quarzel_eibd.ini"));

  // Tunnel keys count from 1 and the arrays from 0: KnxNetIp_Use_It_1 turns off entry 0, the only
  // one on by default, and KnxNetIp_Port_8 sets entry 7. Sender keys count from 0.
  Put("quarzel_eibd.ini",
      "[Serial]\nKnxNetIp_Use_It_1=0\nKnxNetIp_Port_8=3700\n[EIBAddr]\nAddr_Sender_0=300\n"
      "Addr_Sender_2=7\nTimeserverAddress=Clock\n");
  // Answers every name with the same write address, so a 12 in a record proves that a look-up took
  // place.
  ReadEibd(dir, "", *eibd, [](const char*, _eib_unit& u) {
    u.Addr_Write[0] = 12;
    return true;
  });
  for (int t = 0; t < EIBD_TUNNEL_COUNT; ++t) EXPECT_EQ(eibd->KnxNetIp_Use_It[t], 0);
  EXPECT_EQ(eibd->KnxNetIp_Port[7], 3700);
  // Only the low byte of the number is kept: 300 - 256 = 44.
  EXPECT_EQ(eibd->Addr_Sender[0], 44);
  EXPECT_EQ(eibd->Addr_Sender[2], 7);
  EXPECT_STREQ(eibd->TimeserverAddress.Name, "Clock");
  EXPECT_EQ(eibd->TimeserverAddress.Addr_Write[0], 12);
  EXPECT_EQ(eibd->DateserverAddress.Addr_Write[0], 0);  // empty: not looked up
}

TEST_F(SettingsBusesTest, CsysdFilterZeroTargetsTheBroadcastAddress) {
  _csysd_config csys;
  ReadCsysd(dir, "", csys, "10.1.255.255");
  EXPECT_EQ(csys.PortCodeSys, 17001);
  EXPECT_EQ(csys.UseAck, 1);
  EXPECT_EQ(csys.HG[0], 145);
  // Filter 0 takes the address passed to ReadCsysd; the other filters stay empty.
  EXPECT_STREQ(csys.HG_IP[0], "10.1.255.255");
  for (int i = 1; i < CSYSD_FILTER_COUNT; ++i) {
    EXPECT_EQ(csys.HG[i], 0);
    EXPECT_STREQ(csys.HG_IP[i], "");
  }
  Put("quarzel_csysd.ini", "[Filter]\nHG_IP_3=" + std::string(40, '9') + "\n");
  ReadCsysd(dir, "", csys, "10.1.255.255");
  // The 40 digits are cut to 31. Filter keys count from 0, so HG_IP_3 is entry 3.
  EXPECT_EQ(std::strlen(csys.HG_IP[3]), 31u);
}

TEST_F(SettingsBusesTest, AbiWriterPutsCommPortBeforeType) {
  _abi_config abi;
  ReadAbi(dir, "", abi);
  EXPECT_EQ(abi.m_baudrate, 2400);
  std::strcpy(abi.CommPort, "/dev/ttyUSB0");
  ASSERT_TRUE(WriteAbi(dir, "", abi));
  // The whole text is compared, so the key order and the blank line that ends the section are both
  // fixed here.
  EXPECT_EQ(Text("quarzel_abi.ini"),
            "[Global]\nm_fuse_it=0\nm_baudrate=2400\nCommPort=/dev/ttyUSB0\nm_typ=0\n\n");
}

TEST_F(SettingsBusesTest, CanWritesEveryModuleAndKeepsRunTimeFields) {
  auto can = std::make_unique<_can_units_config>();
  // These values are set before the read: the analog value and the output byte are run-time state
  // that must survive it, while the address belongs to a data point that the read must clear.
  can->Ostavo[3].AnalogValue[2] = 21.5;
  can->HHIO56[1].OutputBytes[6] = 0x80;
  can->HHIO8[7].DigIo[4].Addr_Write[1] = 3;  // from an earlier read
  Put("quarzel_can_units.ini", "[Global]\nExtra=1\n[HHIO8_7]\nTyp=258\nSerial=-5\n");
  ReadCanUnits(dir, "", *can, nullptr);
  EXPECT_EQ(can->Can_Typ, 1);
  // Only the low byte of Typ is kept: 258 - 256 = 2. Serial keeps its sign.
  EXPECT_EQ(can->HHIO8[7].Typ, 2);
  EXPECT_EQ(can->HHIO8[7].Serial, -5);
  EXPECT_EQ(can->HHIO8[7].DigIo[4].Addr_Write[1], 0);
  EXPECT_EQ(can->Ostavo[3].AnalogValue[2], 21.5);
  EXPECT_EQ(can->HHIO56[1].OutputBytes[6], 0x80);

  ASSERT_TRUE(WriteCanUnits(dir, "", *can));
  const std::string text = Text("quarzel_can_units.ini");
  // The unknown key Extra stays where it was, and the writer's own keys follow it.
  EXPECT_NE(text.find("[Global]\nExtra=1\nm_fuse_it=0\nCan_Typ=1\nCan_Baudrate=0\nCan_Serial=\n"),
            std::string::npos);
  EXPECT_NE(text.find("[Ostavo_23]\nTyp=0\nNode_Id=0\nSerial=0\nAnalogIn_0=\n"), std::string::npos);
  EXPECT_NE(text.find("AnalogIn_7=\nDigOut_0="), std::string::npos);
  EXPECT_NE(text.find("DigOut_8=\nDigIn_0=\nDigIn_1=\nSDO_0="), std::string::npos);
  EXPECT_NE(text.find("[HHIO56_5]\nTyp=0\nNode_Id=0\nSerial=0\nAnalogIn_0="), std::string::npos);
  EXPECT_NE(text.find("DigIo_55="), std::string::npos);
  EXPECT_NE(text.find("[HHIO8_0]"), std::string::npos);
  // Sections are grouped by module kind: Ostavo, then HHIO56, then HHIO8. The [HHIO8_7] already in
  // the file does not pull its group forward.
  EXPECT_LT(text.find("[Ostavo_23]"), text.find("[HHIO56_0]"));
  EXPECT_LT(text.find("[HHIO56_5]"), text.find("[HHIO8_0]"));
}

}  // namespace
