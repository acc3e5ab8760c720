// Network-device settings files: defaults, BACnet countdowns, the FIAS
// writer's room order, the TA file's section and UPnP run-time values.
#include "settings_devices.h"

#include <gtest/gtest.h>

#include "settings_test_dir.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using SettingsDevicesTest = SettingsFileTest;

TEST_F(SettingsDevicesTest, InverterDefaultsAndTaSection) {
  _wr_sma_config sma[WR_DEVICE_COUNT];
  ReadWrSma(dir, "", sma, nullptr);
  for (const auto& d : sma) {
    EXPECT_EQ(d.UseIt, 0);
    EXPECT_EQ(d.m_port, 0);
    EXPECT_EQ(d.m_intervall, 10);
    EXPECT_EQ(d.m_id, 255);
    EXPECT_STREQ(d.m_ip_addr, "");
    EXPECT_STREQ(d.Unit[31].Name, "");
  }
  _ta_config ta;
  // The section [WR_0] is a decoy: ReadTa does not take its m_id, which stays at the default of
  // 255 instead of becoming 4.
  Put("quarzel_ta.ini", "[WR_0]\nm_id=4\n");
  ReadTa(dir, "", ta, nullptr);
  EXPECT_EQ(ta.m_id, 255);
  ta.m_port = 502;
  ASSERT_TRUE(WriteTa(dir, "", ta));
  const std::string text = Text("quarzel_ta.ini");
  // Position 0 shows that the foreign section stays first and unchanged, with the new [Global]
  // after it.
  EXPECT_EQ(text.find("[WR_0]\nm_id=4\n\n[Global]\nm_ip_addr=\nUseIt=0\nm_port=502\n"), 0u);
  EXPECT_NE(text.find("Unit_15="), std::string::npos);
  // Sixteen units are written, numbered 0 to 15.
  EXPECT_EQ(text.find("Unit_16="), std::string::npos);
}

TEST_F(SettingsDevicesTest, BacnetDefaultsAndCountdown) {
  auto bacnet = std::make_unique<_bacnet_config>();
  ReadBacnet(dir, "", *bacnet, nullptr);
  EXPECT_EQ(bacnet->Port, 47808);
  EXPECT_EQ(bacnet->Zyklisch[127], 0);
  Put("quarzel_bacnet.ini", "[Global]\nZyklisch_5=60\nName_5=" + std::string(80, 'x') + "\n");
  ReadBacnet(dir, "", *bacnet, nullptr);
  EXPECT_EQ(bacnet->Zyklisch[5], 60);
  // Reading starts the countdown at the full cycle, so both hold 60.
  EXPECT_EQ(bacnet->countdown[5], 60);
  EXPECT_EQ(std::strlen(bacnet->Name[5]), 63u);
}

TEST_F(SettingsDevicesTest, FiasDefaultsAndRoomsStartWithTheDataPoint) {
  auto fias = std::make_unique<_fias_config>();
  ReadFias(dir, "", *fias, nullptr);
  EXPECT_EQ(fias->m_port, 5000);
  EXPECT_STREQ(fias->m_str_ip_addr, "127.0.0.1");
  ASSERT_TRUE(WriteFias(dir, "", *fias));
  const std::string text = Text("quarzel_fias.ini");
  EXPECT_EQ(text.find("[Global]\nm_enable=0\nm_port=5000\nm_protokol=0\nm_str_ip_addr=127.0.0.1\n"),
            0u);
  // The data point comes before the name and the room number, and an empty room still gets its
  // section.
  EXPECT_NE(text.find("[Room_0]\nEIB_Unit=\nName=\nRoomNr=\n"), std::string::npos);
  EXPECT_NE(text.find("[Room_63]\nEIB_Unit="), std::string::npos);
}

TEST_F(SettingsDevicesTest, UpnpDefaultsKeepRunTimeValue) {
  // make_unique has no form for an array of fixed size. The wrapper puts the array on the heap
  // while entries still refers to a real array, whose length the range-for below needs.
  struct All {
    _upnp_config e[UPNP_ENTRY_COUNT];
  };
  auto upnp = std::make_unique<All>();
  auto& entries = upnp->e;
  entries[3].LastValue = 12.5;
  entries[3].EIB_Unit.Addr_Write[0] = 4;
  ReadUpnp(dir, "", entries, nullptr);
  for (const _upnp_config& e : entries) {
    EXPECT_EQ(e.Port, 1400);
    EXPECT_STREQ(e.Caption, "Name");
  }
  EXPECT_EQ(entries[3].LastValue, 12.5);
  // The address set before the read is gone, since no file names a data point, while LastValue is
  // kept as run-time state.
  EXPECT_EQ(entries[3].EIB_Unit.Addr_Write[0], 0);
}

}  // namespace
