// Meter and serial-device settings files: both forms of the M-Bus code
// bytes, defaults, and clean records on every read.
#include "settings_meters.h"

#include <gtest/gtest.h>

#include "settings_test_dir.h"
#include "test_support/rename_watch.h"

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using SettingsMetersTest = SettingsFileTest;

// No file exists yet in the fixture's fresh directory, so these values come from ReadMbus alone.
// The 9 planted below stands for data left by an earlier read. It must come back as 0, which shows
// that a read resets the whole record and doesn't just fill in the keys it finds.
TEST_F(SettingsMetersTest, MbusDefaults) {
  auto mbus = std::make_unique<_mbus_config>();
  mbus->Mbus_ID_Code[31][15][7] = 9;
  ReadMbus(dir, "", *mbus, nullptr);
  EXPECT_EQ(mbus->m_intervall, 3600);
  EXPECT_EQ(mbus->m_baudrate, 1);
  EXPECT_EQ(mbus->m_databit, 1);
  EXPECT_EQ(mbus->m_fuse_it, 0);
  EXPECT_EQ(mbus->Mbus_ID_Code[31][15][7], 0);
  EXPECT_STREQ(mbus->Name[31], "");
}

// One save replaces the settings file once (flash wear, and one new
// modification time for the daemon's watcher).
TEST_F(SettingsMetersTest, SaveRenamesTheFileOnce) {
  auto mbus = std::make_unique<_mbus_config>();
  ReadMbus(dir, "", *mbus, nullptr);
  // The watch starts after the read, so it counts just the saves. Its count runs on from save to
  // save, so the second expectation is 2. Saving an unchanged record still replaces the file.
  test_support::RenameWatch watch(dir);
  ASSERT_TRUE(watch.ok());
  ASSERT_TRUE(WriteMbus(dir, "", *mbus));
  EXPECT_EQ(watch.count("quarzel_mbus.ini"), 1);
  ASSERT_TRUE(WriteMbus(dir, "", *mbus));
  EXPECT_EQ(watch.count("quarzel_mbus.ini"), 2);
}

// A packed code is split with its highest byte first into bytes 4 to 7, and bytes 0 to 3 stay 0.
// So 0x01020304 becomes 0, 0, 0, 0, 1, 2, 3, 4. The second code, 4294967295, is above the signed
// 32-bit range and must still give 255 in byte 4.
TEST_F(SettingsMetersTest, MbusPackedCodeReadsIntoLastFourBytesAndIsWrittenPerByte) {
  auto mbus = std::make_unique<_mbus_config>();
  // 0x01020304 = 16909060.
  Put("quarzel_mbus.ini", "[Global]\nm_fuse_it=1\n[Unit_0]\nName=" + std::string(40, 'n') +
                              "\nMbus_ID_Code_0=16909060\nMbus_ID_Code_1=4294967295\n");
  ReadMbus(dir, "", *mbus, nullptr);
  const int32_t want[8] = {0, 0, 0, 0, 1, 2, 3, 4};
  for (int b = 0; b < 8; ++b) EXPECT_EQ(mbus->Mbus_ID_Code[0][0][b], want[b]) << b;
  EXPECT_EQ(mbus->Mbus_ID_Code[0][1][4], 255);
  // The file gives a name of 40 characters; the read cuts it to 31 and keeps the terminating zero.
  EXPECT_EQ(std::strlen(mbus->Name[0]), 31u);

  ASSERT_TRUE(WriteMbus(dir, "", *mbus));
  const std::string text = Text("quarzel_mbus.ini");
  EXPECT_NE(text.find("stopbit=0\nm_comm_port=\nUseLongLong=1\n"), std::string::npos);
  EXPECT_NE(text.find("Mbus_ID_Code_0=16909060\n"), std::string::npos);  // old key stays
  // In the per-byte keys the first number is the code slot and the second the byte. The packed
  // value therefore shows up as 1 to 4 under bytes 4 to 7.
  EXPECT_NE(text.find("Mbus_ID_Swap_0=0\nMbus_Eib_Unit_0=\nMbus_ID_Code_0_0=0\n"
                      "Mbus_ID_Code_0_1=0\nMbus_ID_Code_0_2=0\nMbus_ID_Code_0_3=0\n"
                      "Mbus_ID_Code_0_4=1\nMbus_ID_Code_0_5=2\nMbus_ID_Code_0_6=3\n"
                      "Mbus_ID_Code_0_7=4\nMbus_BCD_Code_0=0\n"),
            std::string::npos);

  // The file now holds the packed key and the per-byte keys side by side. Both describe the same
  // bytes here, so reading them together must not change the code.
  auto again = std::make_unique<_mbus_config>();
  ReadMbus(dir, "", *again, nullptr);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(again->Mbus_ID_Code[0][0][b], want[b]) << b;
  EXPECT_EQ(again->m_fuse_it, 1);
}

TEST_F(SettingsMetersTest, RemovedDataPointReadsAsZeroUnit) {
  auto herz = std::make_unique<_herz_config>();
  // The lookup fills a unit for one known name and returns false for others. Unit 63 shows that a
  // name the lookup rejects is still kept in the record.
  const EibUnitLookup lookup = [](const char* name, _eib_unit& u) {
    if (std::strcmp(name, "Boiler") != 0) return false;
    u.Addr_Write[2] = 8;
    u.Eis_Typ = 5;
    return true;
  };
  Put("quarzel_herz.ini", "[Global]\nUnit_3=Boiler\nUnit_63=Missing\n");
  ReadHerz(dir, "", *herz, lookup);
  EXPECT_EQ(herz->m_baudrate, 1);
  EXPECT_EQ(herz->Unit[3].Addr_Write[2], 8);
  EXPECT_STREQ(herz->Unit[63].Name, "Missing");
  // The same record is read again from a file without Unit_3. Comparing the whole struct with an
  // empty unit proves that the name, address and type from the first read are all gone.
  Put("quarzel_herz.ini", "[Global]\nm_fuse_it=1\n");
  ReadHerz(dir, "", *herz, lookup);
  const _eib_unit zero;
  EXPECT_EQ(std::memcmp(&herz->Unit[3], &zero, sizeof zero), 0);
}

TEST_F(SettingsMetersTest, SerialDeviceOrdersDiffer) {
  auto vbus = std::make_unique<_vbus_config>();
  auto serial = std::make_unique<_serial_config>();
  // Both records start zeroed and are written without a read first, so the baud rate appears as 0
  // and not as the default a read would give.
  ASSERT_TRUE(WriteVbus(dir, "", *vbus));
  ASSERT_TRUE(WriteSerial(dir, "", *serial));
  // Finding the text at position 0 means that the file begins with it, which pins the key order.
  // VBus has the port before the protocol, the serial file the other way round.
  EXPECT_EQ(Text("quarzel_vbus.ini")
                .find("[Global]\nm_fuse_it=0\nm_comm_port=\nm_protokoll=0\n"
                      "m_baudrate=0\n"),
            0u);
  EXPECT_EQ(Text("quarzel_serial.ini").find("[Global]\nm_fuse_it=0\nm_protokoll=0\nm_comm_port=\n"),
            0u);
  // The VBus units are numbered from 0, so 23 is the last one written.
  EXPECT_NE(Text("quarzel_vbus.ini").find("Unit_23="), std::string::npos);
  EXPECT_EQ(Text("quarzel_vbus.ini").find("Unit_24="), std::string::npos);
}

// A file without m_baudrate runs at the rate the page's caption names: VBus
// 9600 (index 6), weather station 19200 (index 8); the boiler keeps 300.
TEST_F(SettingsMetersTest, MissingBaudKeyReadsTheCaptionsRate) {
  auto herz = std::make_unique<_herz_config>();
  auto vbus = std::make_unique<_vbus_config>();
  auto serial = std::make_unique<_serial_config>();
  for (const char* file : {"quarzel_herz.ini", "quarzel_vbus.ini", "quarzel_serial.ini"})
    Put(file, "[Global]\nm_fuse_it=1\n");
  ReadHerz(dir, "", *herz, nullptr);
  ReadVbus(dir, "", *vbus, nullptr);
  ReadSerial(dir, "", *serial, nullptr);
  EXPECT_EQ(herz->m_baudrate, 1);
  EXPECT_EQ(vbus->m_baudrate, 6);
  EXPECT_EQ(serial->m_baudrate, 8);
  // A key that is present wins over the default: index 3 stays 3 and is not replaced by 8.
  Put("quarzel_serial.ini", "[Global]\nm_baudrate=3\n");
  ReadSerial(dir, "", *serial, nullptr);
  EXPECT_EQ(serial->m_baudrate, 3);
}

TEST_F(SettingsMetersTest, ModbusAndDmxDefaults) {
  auto modbus = std::make_unique<_modbus_config>();
  auto dmx = std::make_unique<_dmx_config>();
  ReadModbus(dir, "", *modbus, nullptr);
  ReadDmx(dir, "", *dmx, nullptr);
  // Indexes of 9600 baud, 8 data bits, 1 stop bit.
  EXPECT_EQ(modbus->m_baudrate, 6);
  EXPECT_EQ(modbus->m_databit, 1);
  EXPECT_EQ(modbus->stopbit, 0);
  EXPECT_EQ(dmx->m_baudrate, 6);
  for (int i = 0; i < FIELDBUS_UNIT_COUNT; ++i) {
    EXPECT_EQ(modbus->Unit[i].interval, 500);
    EXPECT_EQ(dmx->Unit[i].interval, 500);
  }
  // Empty names are still written, as keys with nothing after the equals sign, so the unit's
  // section starts with the same keys whatever is filled in.
  dmx->Unit[2].dmx_addr = 17;
  ASSERT_TRUE(WriteDmx(dir, "", *dmx));
  EXPECT_NE(Text("quarzel_dmx.ini").find("[Unit_2]\nm_name=\neib_name=\ndmx_addr=17\n"),
            std::string::npos);
}

}  // namespace
