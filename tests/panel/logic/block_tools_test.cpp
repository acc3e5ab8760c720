// The tool blocks: bus test, telegram monitor and comment.
#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest/QTest>
#include <vector>

#include "panel/recording_link_port.h"
#include "shell/base/panel_globals.h"
#include "logic/block_tools.h"
#include "panel/logic/logic_test_support.h"
#include "shell/base/keyboard.h"
#include "test_support/units.h"

namespace logic_widget_test {
namespace {

class ToolBlocks : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    SetLinkPort(&m_send);
    g_main_ready = true;  // telegrams leave
  }
  void TearDown() override {
    g_main_ready = false;
    SetLinkPort(nullptr);
    BlockTest::TearDown();
  }
  RecordingLinkPort m_send;
};

using test_support::Unit;

_eib_telegram Telegram(uint8_t cmd, uint8_t eis, std::vector<uint8_t> group,
                       std::vector<uint8_t> data) {
  _eib_telegram t(cmd);
  t.set_src_addr(1, 1, 20);
  t.set_dest_addr(group[0], group[1], group[2]);
  t.eis = eis;
  // An empty vector's data() may be null, which set_data's memcpy must not get.
  if (!data.empty()) t.set_data(data.data(), static_cast<uint8_t>(data.size()));
  return t;
}

TEST_F(ToolBlocks, BusTestWritesByHandAndRefusesUnboundRows) {
  _logic_gui_control rec = Record(LOGIC_TYP_EIBTEST);
  rec.EibUnitOut[0] = Unit("Licht", 1, 2, 3, EIS_SWITCH);
  auto* block = static_cast<CQFrame_Logic_GUI_Control_EibTest*>(Make(rec));
  EXPECT_FALSE(block->inputs()->isVisible());
  EXPECT_EQ(block->outputs()->pin_text(7), "A8");

  QTest::mousePress(block->m_momentary_button[0], Qt::LeftButton);
  QTest::mouseRelease(block->m_momentary_button[0], Qt::LeftButton);
  ASSERT_EQ(m_send.writes.size(), 2u);
  EXPECT_EQ(m_send.writes[0].value, 1.0);
  EXPECT_EQ(m_send.writes[1].value, 0.0);
  EXPECT_EQ(m_send.writes[1].group[2], 3);
  EXPECT_EQ(m_send.writes[1].eis, EIS_SWITCH);
  EXPECT_EQ(block->m_preset_box[0]->value(), 0.0);

  block->m_preset_box[0]->setValue(7.5);  // the installer's own edit writes
  block->m_send_button[0]->click();
  ASSERT_EQ(m_send.writes.size(), 4u);
  EXPECT_EQ(m_send.writes[3].value,
            WireValue(1, 2, 3, EIS_SWITCH, 7.5).value);  // as a switch carries it

  // Live values fill the boxes without writing.
  block->m_control.OutputValue[0] = 21.5;
  block->update_values();
  EXPECT_EQ(block->m_preset_box[0]->value(), 21.5);
  EXPECT_EQ(m_send.writes.size(), 4u);

  block->m_on_button[1]->click();
  EXPECT_EQ(m_send.writes.size(), 4u);
  ASSERT_EQ(m_prompt.asked().size(), 1u);
  EXPECT_EQ(m_prompt.asked()[0].kind, PromptKind::Notice);
  EXPECT_EQ(m_prompt.asked()[0].text, "Ausgang nicht belegt");

  // A data point that only listens has no address to write to: the row
  // says so instead of sending to 0/0/0, which the daemon drops.
  block->m_control.EibUnitOut[2] = Unit("Status", 0, 0, 0, EIS_SWITCH);
  block->m_control.EibUnitOut[2].Addr_Listen[0][2] = 9;
  block->m_on_button[2]->click();
  EXPECT_EQ(m_send.writes.size(), 4u);
  ASSERT_EQ(m_prompt.asked().size(), 2u);
  EXPECT_EQ(m_prompt.asked()[1].kind, PromptKind::Notice);
  EXPECT_EQ(m_prompt.asked()[1].text, "Gruppenadresse 0/0/0 ist ungültig.\nNichts gesendet.");
}

// Pin A(n+1) stands beside the buttons of row n, whatever the block's size
// and the font the buttons are drawn with: the installer reads the data
// point off the pin and presses the buttons beside it.
TEST_F(ToolBlocks, BusTestPinsStandBesideTheirButtonRows) {
  const QFont app_font = QApplication::font();
  struct Case {
    int height;     // the record's block height
    int font_size;  // point size of the application font, 0: as it is
  };
  for (const Case& c : {Case{195, 0}, Case{480, 0}, Case{195, 20}}) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << ", font " << c.font_size);
    if (c.font_size > 0) {
      QFont big = app_font;
      big.setPointSize(c.font_size);
      QApplication::setFont(big);
    }
    _logic_gui_control rec = Record(LOGIC_TYP_EIBTEST);
    rec.W = 370;
    rec.H = c.height;
    auto* block = static_cast<CQFrame_Logic_GUI_Control_EibTest*>(Make(rec));
    block->set_geometry(rec.X, rec.Y, rec.W, rec.H);
    QApplication::processEvents();
    auto* pins = block->outputs();
    ASSERT_EQ(pins->pin_count(), TOOL_BLOCK_ROWS);
    for (int n = 0; n < TOOL_BLOCK_ROWS; ++n) {
      const QRect button = block->m_send_button[n]->geometry();  // in the body
      const QRect pin = pins->cells(n).value.translated(pins->mapTo(block->body(), QPoint()));
      EXPECT_NEAR(pin.center().y(), button.center().y(), 2)
          << "pin A" << n + 1 << " " << pin.top() << ".." << pin.bottom() << ", buttons "
          << button.top() << ".." << button.bottom();
      EXPECT_GE(pin.height(), PIN_HEIGHT - 4) << "pin A" << n + 1;
    }
    delete block;
    QApplication::setFont(app_font);
  }
}

TEST(MonitorLine, ColumnsArePaddedAndNeverCut) {
  EXPECT_EQ(tgm_monitor_line(Telegram(CMD_WRITE, EIS_SWITCH, {1, 2, 3}, {0x01})),
            "1.1.20->1/2/3      1.0       01         CMD_WRITE\t  \n");
  // Text telegram: at most 13 characters, no data field.
  EXPECT_EQ(tgm_monitor_line(
                Telegram(CMD_RESPONSE, EIS_TEXT, {1, 2, 3},
                         {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'})),
            "1.1.20->1/2/3      ABCDEFGHIJKLM CMD_RESPONSE\t\n");
  // A peer's control characters are shown, not obeyed: the line stays one line.
  EXPECT_EQ(
      tgm_monitor_line(Telegram(CMD_WRITE, EIS_TEXT, {1, 2, 3}, {'H', 'i', '\n', 'X', '\t', 'Y'})),
      "1.1.20->1/2/3      Hi?X?Y    CMD_WRITE\t  \n");
  EXPECT_EQ(tgm_monitor_line(Telegram(5, EIS_NONE, {31, 7, 255}, {})),
            "1.1.20->31/7/255   NO_EIS               CMD_UNKNOWN\t\n");
  // A length byte beyond the telegram shows its 14 data bytes only.
  _eib_telegram wide = Telegram(CMD_READ, EIS_COUNTER8, {1, 2, 3}, {0xAB});
  wide.len = 40;
  EXPECT_EQ(tgm_monitor_line(wide),
            "1.1.20->1/2/3      171.0     AB00000000000000000000000000 CMD_READ\t   \n");
}

TEST(MonitorFilter, CountsOnlyTypedUnitsAndSetAddresses) {
  const _eib_telegram tel = Telegram(CMD_WRITE, EIS_SWITCH, {1, 2, 3}, {1});
  _eib_unit units[TOOL_BLOCK_ROWS];
  EXPECT_TRUE(tgm_monitor_passes(tel, units, TOOL_BLOCK_ROWS));  // none counts
  units[0] = Unit("const", 1, 2, 3, EIS_NONE);
  EXPECT_TRUE(tgm_monitor_passes(tel, units, TOOL_BLOCK_ROWS));  // EIS 0 never counts
  units[1] = Unit("other", 4, 5, 6, EIS_SWITCH);
  EXPECT_FALSE(tgm_monitor_passes(tel, units, TOOL_BLOCK_ROWS));
  units[1].Addr_Listen[2][0] = 1;
  units[1].Addr_Listen[2][1] = 2;
  units[1].Addr_Listen[2][2] = 3;
  EXPECT_TRUE(tgm_monitor_passes(tel, units, TOOL_BLOCK_ROWS));
  const _eib_telegram zero = Telegram(CMD_WRITE, EIS_SWITCH, {0, 0, 0}, {1});
  units[2] = Unit("unset", 0, 0, 0, EIS_SWITCH);
  EXPECT_FALSE(tgm_monitor_passes(zero, units, TOOL_BLOCK_ROWS));
}

TEST_F(ToolBlocks, MonitorListsWhileShownAndKeepsBoundedLines) {
  auto* monitor = static_cast<CQFrame_Logic_GUI_Control_TGM_MON*>(Make(Record(LOGIC_TYP_TGM_MON)));
  EXPECT_EQ(monitor->m_monitor_text->font().pointSize(), 8);
  const _eib_telegram tel = Telegram(CMD_WRITE, EIS_SWITCH, {1, 2, 3}, {1});
  m_canvas->hide();
  monitor->add_telegram(tel);
  m_canvas->show();
  EXPECT_TRUE(monitor->m_monitor_text->toPlainText().isEmpty());
  monitor->add_telegram(tel);
  EXPECT_EQ(monitor->m_monitor_text->toPlainText(), tgm_monitor_line(tel));
  monitor->m_log_time->setChecked(true);
  monitor->add_telegram(tel);
  EXPECT_TRUE(monitor->m_monitor_text->toPlainText().contains(
      QRegExp("\n\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d\\d\\d 1\\.1\\.20")));
  monitor->m_log_time->setChecked(false);
  for (int i = 0; i < TGM_MON_MAX_LINES + 10; ++i) monitor->add_telegram(tel);
  EXPECT_LE(monitor->m_monitor_text->document()->blockCount(), TGM_MON_MAX_LINES);
  monitor->m_clear_button->click();
  EXPECT_TRUE(monitor->m_monitor_text->toPlainText().isEmpty());
}

TEST_F(ToolBlocks, CommentShowsItsNameAndEditsItOnTheKeyboard) {
  _logic_gui_control rec = Record(LOGIC_TYP_COMMENT);
  CopyText(rec.Name, sizeof(rec.Name), "erste\\nzweite \\t");
  auto* comment = static_cast<CQFrame_Logic_GUI_Control_Comment*>(Make(rec));
  EXPECT_EQ(comment->m_comment_label->text(), "erste\nzweite \\t");
  EXPECT_FALSE(comment->top()->isVisible());
  EXPECT_FALSE(comment->inputs()->isVisible());
  EXPECT_EQ(comment->palette().color(comment->backgroundRole()), QColor(Qt::yellow));

  m_prompt.push(0);  // cancelled: unchanged
  comment->edit_param();
  EXPECT_STREQ(comment->m_control.Name, "erste\\nzweite \\t");
  m_prompt.push_text(QString(300, 'x'));
  comment->edit_param();
  EXPECT_EQ(std::string(comment->m_control.Name), std::string(255, 'x'));
  // The cut is said, not silent.
  ASSERT_FALSE(m_prompt.asked().empty());
  EXPECT_EQ(
      m_prompt.asked().back().text,
      QString::fromUtf8("Der Kommentar ist länger als 255 Zeichen; gespeichert sind die ersten "
                        "255"));
  const size_t asked = m_prompt.asked().size();
  m_prompt.push_text(QString(255, 'y'));
  comment->edit_param();
  EXPECT_EQ(std::string(comment->m_control.Name), std::string(255, 'y'));
  EXPECT_EQ(m_prompt.asked().size(), asked + 1) << "the keyboard only: nothing cut";
  // A character the record cannot hold is refused, not stored as "?".
  const size_t before = m_prompt.asked().size();
  m_prompt.push_text(QString::fromUtf8("Zähler → Keller"));
  comment->edit_param();
  EXPECT_EQ(std::string(comment->m_control.Name), std::string(255, 'y'));
  ASSERT_EQ(m_prompt.asked().size(), before + 2);
  EXPECT_EQ(m_prompt.asked().back().text, QString::fromUtf8("Ungültiger Name: Zähler → Keller"));
  m_prompt.push_text(QString());
  comment->edit_param();
  EXPECT_STREQ(comment->m_control.Name, "");
  EXPECT_EQ(comment->m_comment_label->text(), "");
}

}  // namespace
}  // namespace logic_widget_test
