// Control base: applying a record, captions and value text, information
// text and tooltip, pictures, image-map lines.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "visu/qframe_eib_control_resize.h"
#include "visu/value_format.h"
#include "visu_test_support.h"

namespace {

// Checks what a control makes of its record: defaults, geometry, captions, tooltip, pictures and
// image-map lines. A test fills a record with Record() and SetUnit(), hands it to MakeControl()
// and reads the members of the control that comes back. The control works on its own copy, so
// later changes go through its m_eib_control, followed by the matching update call. The tooltip
// also depends on the global g_config.ShowTooltips.
class VisuControlBase : public VisuTest {};

// A control that counts its repaints.
class PaintCountingControl : public CQFrame_Eib_Control {
 public:
  using CQFrame_Eib_Control::CQFrame_Eib_Control;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Counts paint events, not requests: Qt merges several update() calls into one event, whereas
    // repaint() paints at once. The event is passed on, so the control still draws itself.
    ++paints;
    CQFrame_Eib_Control::paintEvent(event);
  }
};

TEST_F(VisuControlBase, RecordDefaultsOnApply) {
  struct Case {
    int size_in;
    int size_out;
  } const cases[] = {{0, 10}, {1, 10}, {2, 10}, {3, 3}, {-4, 10}, {24, 24}};
  // Font sizes below 3, negative ones included, become 10; 3 is the smallest size kept. An empty
  // font name becomes SansSerif.
  for (const Case& c : cases) {
    _eib_control record = Record(0);
    record.Font_Name[0] = 0;
    record.Font_Size = c.size_in;
    TestControl* control = MakeControl(record);
    EXPECT_STREQ(control->m_eib_control.Font_Name, "SansSerif");
    EXPECT_EQ(control->m_eib_control.Font_Size, c.size_out) << c.size_in;
    delete control;
  }
}

TEST_F(VisuControlBase, ConstructionInRunMode) {
  TestControl* control = MakeControl(Record(1, 30, 40, 120, 60));
  EXPECT_EQ(control->geometry(), QRect(30, 40, 120, 60));
  EXPECT_EQ(control->m_number, -1);
  EXPECT_TRUE(control->m_selected);
  EXPECT_FALSE(control->get_state());
  // Outside the editor the handles and the tab order box are not created, so code that uses them
  // must allow for null.
  EXPECT_EQ(control->m_move_handle, nullptr);
  EXPECT_EQ(control->m_size_handle, nullptr);
  EXPECT_EQ(control->m_taborder_spinbox, nullptr);
  EXPECT_EQ(control->m_page, &m_canvas);
  // The hand cursor depends on the type: a button has it, the label made below does not.
  EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_NE(control->m_id, 0u);

  TestControl* other = MakeControl(Record(0));
  EXPECT_NE(other->m_id, control->m_id);
  EXPECT_NE(other->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(VisuControlBase, HiddenRecordHidesTheControl) {
  _eib_control record = Record(0);
  record.Hidden = 1;
  TestControl* control = MakeControl(record);
  control->update_hidden();
  EXPECT_TRUE(control->isHidden());
  // Changing the field alone does nothing visible; update_hidden() carries it over to the widget.
  // isHidden() reads the widget's own flag and so does not depend on whether the parent is shown.
  control->m_eib_control.Hidden = 0;
  control->update_hidden();
  EXPECT_FALSE(control->isHidden());
}

TEST_F(VisuControlBase, CaptionsWithAndWithoutValueText) {
  _eib_control record = Record(0);
  CopyText(record.Caption, sizeof(record.Caption), "Licht");
  CopyText(record.Caption_On, sizeof(record.Caption_On), "Licht an");
  SetUnit(record, 0, "Licht", 1, 1, 2, 3);
  TestControl* label = MakeControl(record);
  EXPECT_EQ(label->m_caption_off, "Licht");
  EXPECT_EQ(label->m_caption_on, "Licht an");

  // For a switch data point the value appears only once there is a mask. The mask is appended as
  // it stands, its leading space included, to the off and the on caption alike: "Licht" and value
  // 1 give "Licht (1)".
  CopyText(record.Caption_Mask, sizeof(record.Caption_Mask), " (%d)");
  record.EibUnit[0].set_value(1);
  TestControl* masked = MakeControl(record);
  EXPECT_EQ(masked->m_caption_off, "Licht (1)");
  EXPECT_EQ(masked->m_caption_on, "Licht an (1)");

  // Time, date and text data points always append their value.
  _eib_control time = Record(1);
  CopyText(time.Caption, sizeof(time.Caption), "Uhr");
  SetUnit(time, 0, "Zeit", 3, 1, 2, 4);
  // 0xA5 holds the weekday in its upper three bits and the hour, 5, in the lower five; 0x1E is
  // minute 30. Factor and Offset are set to show that they do not touch a time: the text stays
  // 5:30.
  time.EibUnit[0].Value[0] = 0xA5;
  time.EibUnit[0].Value[1] = 0x1E;
  time.Factor = 3;
  time.Offset = 7;
  EXPECT_EQ(MakeControl(time)->m_caption_off, "Uhr 5:30");

  // Type 2 only refreshes its tooltip.
  _eib_control edit = Record(2);
  CopyText(edit.Caption, sizeof(edit.Caption), "Wert");
  CopyText(edit.Caption_Mask, sizeof(edit.Caption_Mask), "%d");
  TestControl* spin = MakeControl(edit);
  EXPECT_TRUE(spin->m_caption_off.isEmpty());
  EXPECT_TRUE(spin->m_caption_on.isEmpty());
  EXPECT_EQ(spin->toolTip(), "Typ: Edit\n");
}

TEST_F(VisuControlBase, ValueScalingAndConstants) {
  _eib_control record = Record(0);
  SetUnit(record, 0, "Ventil", 6, 1, 1, 1);
  record.EibUnit[0].set_value(30);
  record.Factor = 2;
  TestControl* control = MakeControl(record);
  char text[VALUE_TEXT_SIZE] = {};
  control->format_value(text);
  // 30 times 2 gives 60, padded to three places in front of the percent sign.
  EXPECT_STREQ(text, " 60%");

  control->m_eib_control.Factor = 0;
  std::memset(text, 0, sizeof(text));
  control->format_value(text);
  // A factor of 0 would turn each value into 0, so it counts as 1, and the 1 is written back into
  // the control's record.
  EXPECT_EQ(control->m_eib_control.Factor, 1.0);
  EXPECT_STREQ(text, " 30%");

  // A constant slot shows its number, whatever telegrams arrive.
  _eib_control constant = Record(0);
  CopyText(constant.Caption_Mask, sizeof(constant.Caption_Mask), "%.1f");
  // The leading # makes the name itself the value. The factor is applied before the offset: 42.5 *
  // 2 + 1 = 86.0, whereas adding first would give 87.0.
  SetUnit(constant, 0, "#42.5", 0, 0, 0, 0);
  constant.Factor = 2;
  constant.Offset = 1;
  SetUnit(constant, 1, "Other", 9, 3, 3, 3);
  TestControl* c = MakeControl(constant);
  EXPECT_EQ(c->m_caption_off, "86.0");
  // The telegram matches the address of the second slot. Were its value taken for the caption, the
  // text would become 5 * 2 + 1 = 11.0.
  c->on_eib_telegram(Telegram(CMD_WRITE, 3, 3, 3, 9, 5.0));
  EXPECT_EQ(c->m_caption_off, "86.0");
}

TEST_F(VisuControlBase, InformationText) {
  _eib_control record = Record(1);
  record.Toggle = 4;
  SetUnit(record, 0, "Licht", 1, 1, 2, 3);
  // Listen entry n is shown as L(n+1), so index 1 appears as L2 and index 3 as L4. One part other
  // than zero is enough for an entry to be listed, as 0/0/9 shows.
  record.EibUnit[0].Addr_Listen[1][0] = 4;
  record.EibUnit[0].Addr_Listen[1][1] = 5;
  record.EibUnit[0].Addr_Listen[1][2] = 6;
  record.EibUnit[0].Addr_Listen[3][2] = 9;
  SetUnit(record, 1, "", 5, 7, 7, 7);            // no name: left out
  SetUnit(record, 2, "Z\xE4hler", 10, 2, 0, 1);  // Latin-1 name
  SetUnit(record, 3, "Ohne Typ", 0, 2, 0, 2);    // no type: left out
  // The slots keep their own numbers when others are left out: slot index 2 is still "EIB Name 3"
  // although the one before it is missing. The Latin-1 name arrives as proper Unicode.
  const QString expected = QString::fromUtf8(
      "Typ: Button\n"
      "4:Anwendung_starten_(Befehl=Control Name)\n"
      "EIB Name 1: \"Licht\"\nAdresse: 1/2/3\nL2: 4/5/6, L4: 0/0/9, "
      "\nEIS_Typ_1__Bit_(Schalten)\n\n"
      "EIB Name 3: \"Zähler\"\nAdresse: 2/0/1\nEIS_Typ_10__2_Byte_Zählwert\n\n");
  EXPECT_EQ(CQFrame_Eib_Control::get_info_text(record), expected);

  g_config.ShowTooltips = 1;
  TestControl* control = MakeControl(record);
  EXPECT_EQ(control->toolTip(), expected);
  EXPECT_EQ(control->m_tooltip, expected);
  // Switching tooltips off empties only the widget's tooltip; the text itself stays in m_tooltip.
  g_config.ShowTooltips = 0;
  control->update_tooltip();
  EXPECT_TRUE(control->toolTip().isEmpty());
  EXPECT_EQ(control->m_tooltip, expected);

  // The second line appears only for certain pairs of type and Toggle: a button has one for 4 and
  // 6 but none for 7, and neither a label with 1 nor type 31 with 2 has one. Types 20 and 34 give
  // no text at all, not even the type line.
  struct Case {
    int typ;
    int toggle;
    const char* text;
  } const lines[] = {
      {0, 1, "Typ: Label\n"},
      {20, 0, ""},
      {34, 0, ""},
      {33, 0, "Typ: Dimmer\n"},
      {1, 7, "Typ: Button\n"},
      {1, 6, "Typ: Button\n6:Klang_abspielen\n"},
      {31, 2, "Typ: Button RMO\n"},
      {29, 0, "Typ: Label_Splt\n"},
  };
  for (const Case& c : lines) {
    _eib_control r = Record(c.typ);
    r.Toggle = c.toggle;
    EXPECT_EQ(CQFrame_Eib_Control::get_info_text(r), QString::fromUtf8(c.text)) << c.typ;
  }
}

TEST_F(VisuControlBase, PicturesBuiltInAndFromTheControlsFolder) {
  ASSERT_TRUE(QDir().mkpath(base_path("config_default/controls")));
  // The size of 6 by 4 tells this picture from the built-in one of 48 by 48, so the sizes below
  // prove which of them was loaded.
  QImage image(6, 4, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(base_path("config_default/controls/own.png")));
  // This file really lies where "../../outside.png" leads from the controls folder, so the empty
  // pixmap below comes from refusing the name and not from a missing file.
  ASSERT_TRUE(image.save(base_path("outside.png")));

  _eib_control record = Record(1);
  // Image2 is the picture for on and Image1 the one for off.
  CopyText(record.Image2, sizeof(record.Image2), "Lampe_1ein.png");  // built in
  CopyText(record.Image1, sizeof(record.Image1), "own.png");
  TestControl* control = MakeControl(record);
  EXPECT_EQ(control->m_pixmap_on.size(), QSize(48, 48));
  EXPECT_EQ(control->m_pixmap_off.size(), QSize(6, 4));

  // Names with a path part are refused; other types load nothing.
  CopyText(record.Image1, sizeof(record.Image1), "../../outside.png");
  CopyText(record.Image2, sizeof(record.Image2), "/tmp/outside.png");
  TestControl* refused = MakeControl(record);
  EXPECT_TRUE(refused->m_pixmap_on.isNull());
  EXPECT_TRUE(refused->m_pixmap_off.isNull());

  // The same name that loaded for the button is ignored here: the type decides whether pictures
  // are loaded.
  _eib_control slider = Record(3);
  CopyText(slider.Image1, sizeof(slider.Image1), "own.png");
  EXPECT_TRUE(MakeControl(slider)->m_pixmap_off.isNull());

  _eib_control missing = Record(22);
  CopyText(missing.Image1, sizeof(missing.Image1), "none.png");
  EXPECT_TRUE(MakeControl(missing)->m_pixmap_off.isNull());
}

// Controls keep their identifier themselves (no property on each of the
// thousands of controls), yet no child widget or other control ever gets
// the same one.
TEST_F(VisuControlBase, ControlsAndChildWidgetsNeverShareAnIdentifier) {
  std::vector<QWidget*> widgets;
  for (int n = 0; n < 3; ++n) {
    TestControl* control = MakeControl(Record(0, 10 + n * 110, 30, 100, 50));
    EXPECT_FALSE(control->property("quarzel_control_id").isValid());
    widgets.push_back(control);
    // A plain child widget knows nothing of control identifiers; widget_id() has to give it one
    // that stays clear of those the controls hold.
    widgets.push_back(new QWidget(control));
  }
  std::vector<uint32_t> ids;
  for (QWidget* widget : widgets) {
    const uint32_t id = CQFrame_Eib_Control::widget_id(widget);
    EXPECT_NE(id, 0u);
    // Each identifier is compared with those handed out before it, and asking again must return
    // the same number.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
    ids.push_back(id);
    EXPECT_EQ(CQFrame_Eib_Control::widget_id(widget), id);
  }
}

TEST_F(VisuControlBase, ImageMapLine) {
  TestControl* control = MakeControl(Record(0, 40, 30, 100, 50));
  auto* child = new QWidget(control);
  child->setGeometry(5, 6, 20, 10);
  const QString id = QString::number(CQFrame_Eib_Control::widget_id(child));
  // The child's place is added to the control's, then the offsets 0 and 32: left 40 + 5 = 45, top
  // 30 + 6 + 32 = 68. Right and bottom are left plus width and top plus height, 65 and 78.
  EXPECT_EQ(CQFrame_Eib_Control::write_html_area_child(child, "Licht", "Wohnen", 0, 32),
            "<area shape=\"rect\" coords=\"45,68,65,78\"\r\n"
            "href=control_" +
                id + ".cgi alt=Licht title=Wohnen>\r\n");
  // Writing the line must not give the child a new identifier, or the link in the map would no
  // longer lead to it.
  EXPECT_EQ(CQFrame_Eib_Control::widget_id(child), id.toUInt());
  EXPECT_EQ(CQFrame_Eib_Control::widget_id(control), control->m_id);
  EXPECT_EQ(control->remote_click(control->m_id), 0);

  QString map;
  QTextStream stream(&map);
  // This control is a label and adds no area of its own to the map, even though it has a child
  // widget.
  control->write_html_area(stream);
  EXPECT_TRUE(map.isEmpty());
}

TEST_F(VisuControlBase, SetStateRepaintsOnlyOnChange) {
  auto* control = new PaintCountingControl(&m_canvas);
  control->set_eib_control(Record(0));
  control->show();
  // Lets the paints caused by showing the control go through first, so that they are not counted
  // below.
  QApplication::processEvents();
  const int before = control->paints;
  control->set_state(true);  // labels repaint at once
  // No events are processed before this check, so a mere update() would not have painted yet and
  // the count would fall short.
  EXPECT_EQ(control->paints, before + 1);
  EXPECT_TRUE(control->get_state());
  control->set_state(true);
  // Here the events are processed, so that a repaint that was only queued would be counted as
  // well.
  QApplication::processEvents();
  EXPECT_EQ(control->paints, before + 1);
}

}  // namespace
