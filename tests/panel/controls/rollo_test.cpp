// The shutter and blind control: feedback, lock and hide addresses, the
// two pop-ups with their buttons, sliders, auto-repeat, read-outs,
// placement and automatic close.
#include <QComboBox>
#include <cmath>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "controls/control_rollo.h"
#include "controls/control_rollo_dlg.h"
#include "controls_test_support.h"
#include "panel/modal_driver.h"

namespace {

// Drives control type 22 both as a shutter and as a blind, whose slots mean different things.
// Telegrams set the position fields of the control, the open pop-up picks them up in tick(), and
// its buttons and sliders write back through the control's slots into m_sent. WithDialog() is the
// usual way in: it queues a function for the prompt, clicks the control and runs the checks while
// the pop-up exists. Repeat and refresh advance through tick() calls made by hand, while automatic
// closing needs a running event loop. The main window here has a real 800 by 600 widget, because
// the placement of the pop-up is computed against it.
class MainWithWidget : public FakeVisuMain {
 public:
  MainWithWidget() { widget.setGeometry(0, 0, 800, 600); }
  QWidget* main_widget() override { return &widget; }
  QWidget widget;
};

class PanelControlRollo : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // Done after the base SetUp so that the window with the real widget is the one in force.
    SetMainServices(&m_main_widget);
  }
  // Slot 0 is up/down in both modes. For a shutter slot 1 is stop and slot 2 the height; for a
  // blind slot 1 is the height, slot 2 slat up/down and slot 3 the slat position. The types swap
  // accordingly: 1 is a switch, 6 a percentage. Slot n writes to 2/0/n+1, so the last address byte
  // in the expected lists tells which slot was used.
  _eib_control RolloRecord(bool blind) {
    _eib_control c = Record(22);
    c.Param_Float[0] = blind ? 1 : 0;
    SetUnit(c, 0, "updown", 1, 2, 0, 1);
    SetUnit(c, 1, "second", blind ? 6 : 1, 2, 0, 2);
    SetUnit(c, 2, "third", blind ? 1 : 6, 2, 0, 3);
    SetUnit(c, 3, "slat", 6, 2, 0, 4);
    return c;
  }
  CQFrame_Eib_Control_Rollo* Rollo(bool blind) {
    return Make<CQFrame_Eib_Control_Rollo>(RolloRecord(blind));
  }

  // Opens the control's pop-up and runs fn on it.
  template <class Dlg>
  void WithDialog(CQFrame_Eib_Control_Rollo* rollo, const std::function<void(Dlg*)>& fn) {
    // Catches a click that opens no pop-up, in which case the checks in fn would be skipped
    // silently. The queued function refers to locals of this method, so it has to run inside
    // clicked().
    bool ran = false;
    m_prompt.push_fn([&](QDialog* dlg) {
      auto* typed = dynamic_cast<Dlg*>(dlg);
      EXPECT_NE(typed, nullptr);
      if (typed) fn(typed);
      ran = true;
      return 0;
    });
    rollo->clicked();
    EXPECT_TRUE(ran);
  }

  MainWithWidget m_main_widget;
};

TEST_F(PanelControlRollo, FeedbackGoesToTheFirstMatchingSlotWithAType) {
  auto* rollo = Rollo(false);
  // A read request carries no position, so it is not taken and the height stays at 0; a response
  // counts like a write.
  EXPECT_EQ(rollo->on_eib_telegram(Telegram(CMD_READ, 2, 0, 3, 6, 40)), 0);
  EXPECT_EQ(rollo->m_rollo_hoehe, 0);
  EXPECT_EQ(rollo->on_eib_telegram(Telegram(CMD_RESPONSE, 2, 0, 3, 6, 40)), 1);
  EXPECT_EQ(rollo->m_rollo_hoehe, 40);
  EXPECT_EQ(rollo->on_eib_telegram(Telegram(CMD_WRITE, 2, 0, 4, 6, 40)), 1)
      << "slot 3 in shutter mode";
  EXPECT_EQ(rollo->on_eib_telegram(Telegram(CMD_WRITE, 9, 9, 9, 6, 40)), 0);

  _eib_control c = RolloRecord(true);
  // Slots 1 and 3 now both match 2/0/2, which makes the search order visible.
  std::memcpy(c.EibUnit[3].Addr_Listen[0], c.EibUnit[1].Addr_Write, 3);  // slat listens to height
  c.EibUnit[0].set_name("#42");
  // Only the first byte is set, so slot 0 listens to 7/0/0 in its second listen address.
  c.EibUnit[0].Addr_Listen[1][0] = 7;
  auto* blind = Make<CQFrame_Eib_Control_Rollo>(c);
  blind->on_eib_telegram(Telegram(CMD_WRITE, 2, 0, 2, 6, 60));
  EXPECT_EQ(blind->m_raff_hoehe, 60);
  EXPECT_EQ(blind->m_raff_lamelle, 0) << "only the lower-numbered slot takes it";
  // The payload is 0, yet the result is 42: the number in the name "#42" wins over the telegram.
  blind->on_eib_telegram(RawTelegram(CMD_WRITE, 7, 0, 0, {0}));
  EXPECT_EQ(blind->m_raff_auf_ab, 42) << "a constant gives its number";

  // With slot 1 out of the search, the same telegram reaches the next match, slot 3, and moves the
  // slat instead of the height.
  c.EibUnit[1].Eis_Typ = 0;
  auto* untyped = Make<CQFrame_Eib_Control_Rollo>(c);
  untyped->on_eib_telegram(Telegram(CMD_WRITE, 2, 0, 2, 6, 60));
  EXPECT_EQ(untyped->m_raff_hoehe, 0);
  EXPECT_EQ(untyped->m_raff_lamelle, 60) << "a slot without EIS type is passed over";
}

TEST_F(PanelControlRollo, LockAndHideAddressesAreObeyed) {
  _eib_control c = RolloRecord(false);
  const uint8_t lock[3] = {3, 0, 1};
  const uint8_t hide[3] = {3, 0, 2};
  std::memcpy(c.Addr_Sperre, lock, 3);
  std::memcpy(c.Addr_Hide, hide, 3);
  auto* rollo = Make<CQFrame_Eib_Control_Rollo>(c);
  // A 0 locks and a 1 unlocks; the hide address works the same way, 0 hiding the control. The
  // return value is 0 although the lock is obeyed.
  EXPECT_EQ(rollo->on_eib_telegram(Telegram(CMD_WRITE, 3, 0, 1, 1, 0)), 0);
  EXPECT_FALSE(rollo->isEnabled());
  QTest::mouseClick(rollo, Qt::LeftButton);
  EXPECT_TRUE(m_prompt.asked().empty()) << "a locked shutter opens no pop-up";
  // The lock also holds below the click: a direct write to a slot is refused and returns 0.
  EXPECT_EQ(rollo->send_to_slot(0, 1), 0);
  rollo->on_eib_telegram(Telegram(CMD_WRITE, 3, 0, 2, 1, 0));
  EXPECT_FALSE(rollo->isVisible());
  rollo->on_eib_telegram(Telegram(CMD_WRITE, 3, 0, 2, 1, 1));
  rollo->on_eib_telegram(Telegram(CMD_WRITE, 3, 0, 1, 1, 1));
  EXPECT_TRUE(rollo->isVisible());
  EXPECT_TRUE(rollo->isEnabled());

  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Rollo>(
      rollo, [&](CQFrame_Eib_Control_Rollo_Dlg_Rollo* dlg) {
        // The pop-up was opened while unlocked, so the lock has to be checked at each write as
        // well as at the click. The next tick then closes the pop-up.
        rollo->on_eib_telegram(Telegram(CMD_WRITE, 3, 0, 1, 1, 0));
        dlg->m_button_ab->click();
        EXPECT_TRUE(m_sent.empty()) << "the lock arrived while the pop-up was open";
        dlg->tick();
        EXPECT_FALSE(dlg->isVisible());
      });
}

TEST_F(PanelControlRollo, ShutterButtonsAndSliderWriteTheirSlots) {
  auto* rollo = Rollo(false);
  // The fraction separates the two displays: the slider holds whole numbers and shows 57, the
  // label keeps 57.5.
  rollo->m_rollo_hoehe = 57.5;
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Rollo>(
      rollo, [&](CQFrame_Eib_Control_Rollo_Dlg_Rollo* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Rollo");
        EXPECT_EQ(dlg->m_slider_auf_ab->value(), 57);
        EXPECT_EQ(dlg->m_label_auf_ab->text(), "57.5 %");
        EXPECT_TRUE(m_sent.empty()) << "setting the slider up sends nothing";
        dlg->m_button_auf->click();
        dlg->m_button_ab->click();
        dlg->m_button_stop->click();
        // Moving the slider like a user sends 80; the feedback of 40 below moves it too but must
        // not echo back to the bus.
        dlg->m_slider_auf_ab->setValue(80);
        rollo->on_eib_telegram(Telegram(CMD_WRITE, 2, 0, 3, 6, 40));
        dlg->tick();
        EXPECT_EQ(dlg->m_label_auf_ab->text(), "40 %");
        EXPECT_EQ(dlg->m_slider_auf_ab->value(), 40) << "the slider follows the position";
        // The label shows the reported number as it is, while the slider stops at its maximum of
        // 100.
        rollo->m_rollo_hoehe = 150;
        dlg->tick();
        EXPECT_EQ(dlg->m_label_auf_ab->text(), "150 %");
        EXPECT_EQ(dlg->m_slider_auf_ab->value(), 100);
        rollo->m_rollo_hoehe = 60;
        dlg->tick();
        // Steps by 5 from the reported 60 to 65, not from the 80 sent earlier.
        dlg->m_button_auf_ab_plus->click();
      });
  EXPECT_EQ(m_sent,
            (std::vector<SentValue>{Sent(2, 0, 1, 1, 0), Sent(2, 0, 1, 1, 1), Sent(2, 0, 2, 1, 1),
                                    Sent(2, 0, 3, 6, 80), Sent(2, 0, 3, 6, 65)}))
      << "feedback moves the slider without sending; an arrow steps from the reported position";
  // Closing the pop-up has to leave the control in its normal look.
  EXPECT_FALSE(rollo->get_state());
}

TEST_F(PanelControlRollo, PositionsBeyondTheRangeAreLimited) {
  auto* rollo = Rollo(false);
  // Far beyond the range of int, so the value has to be limited before it is converted for the
  // slider.
  rollo->m_rollo_hoehe = 1e300;
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Rollo>(rollo,
                                                  [](CQFrame_Eib_Control_Rollo_Dlg_Rollo* dlg) {
                                                    EXPECT_EQ(dlg->m_slider_auf_ab->value(), 100);
                                                  });
  // NaN fails every ordered comparison, so a plain range check would let it through; the slider
  // has to end at 0.
  rollo->m_rollo_hoehe = std::nan("");
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Rollo>(rollo,
                                                  [](CQFrame_Eib_Control_Rollo_Dlg_Rollo* dlg) {
                                                    EXPECT_EQ(dlg->m_slider_auf_ab->value(), 0);
                                                  });
}

TEST_F(PanelControlRollo, ArrowsStepAndRepeatAfterEightTicks) {
  auto* rollo = Rollo(false);
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Rollo>(
      rollo, [&](CQFrame_Eib_Control_Rollo_Dlg_Rollo* dlg) {
        EXPECT_EQ(dlg->m_label_auf_ab->text(), "0 %");
        // The step would go below 0 and is limited to 0, and an unchanged position is not sent.
        dlg->m_button_auf_ab_minus->click();
        EXPECT_TRUE(m_sent.empty()) << "the up arrow at 0 changes nothing";
        QTest::mousePress(dlg->m_button_auf_ab_plus, Qt::LeftButton);
        // Seven ticks are still the waiting time; ticks 8, 9 and 10 send 5, 10 and 15. No feedback
        // arrives in between, so each step has to build on the one just sent.
        for (int i = 0; i < 7; ++i) dlg->tick();
        EXPECT_TRUE(m_sent.empty());
        dlg->tick();
        dlg->tick();
        dlg->tick();
        QTest::mouseRelease(dlg->m_button_auf_ab_plus, Qt::LeftButton);
        // A tick after the release must not send anything more, which shows that the repeat has
        // ended.
        dlg->tick();
      });
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(2, 0, 3, 6, 5), Sent(2, 0, 3, 6, 10),
                                            Sent(2, 0, 3, 6, 15), Sent(2, 0, 3, 6, 20)}))
      << "three repeats, then one more step for the release";
}

TEST_F(PanelControlRollo, BlindDialogDrivesHeightAndSlat) {
  auto* rollo = Rollo(true);
  // Puts the slat at 30, which the slider has to show on opening; the height stays at 0.
  rollo->on_eib_telegram(Telegram(CMD_WRITE, 2, 0, 4, 6, 30));
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Raffstor>(
      rollo, [&](CQFrame_Eib_Control_Rollo_Dlg_Raffstor* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Raffstor");
        EXPECT_EQ(dlg->m_slider_lamelle_auf_ab->value(), 30);
        dlg->m_button_auf->click();
        dlg->m_button_lamelle_auf->click();
        dlg->m_button_lamelle_ab->click();
        dlg->m_button_ab->click();
        dlg->m_button_auf_ab_plus->click();
        // Slat steps count from 30: minus gives 25, then ticks 8 and 9 of the held plus key give
        // 30 and 35.
        dlg->m_button_lamelle_auf_ab_minus->click();
        QTest::mousePress(dlg->m_button_lamelle_auf_ab_plus, Qt::LeftButton);
        for (int i = 0; i < 9; ++i) dlg->tick();
        // setDown(false) emits no signals, so the release slot is called directly. The expected
        // list ends at 35: without a real click the release adds no step.
        dlg->m_button_lamelle_auf_ab_plus->setDown(false);
        dlg->slot_button_lamelle_auf_ab_plus_released();
      });
  EXPECT_EQ(m_sent,
            (std::vector<SentValue>{Sent(2, 0, 1, 1, 0), Sent(2, 0, 3, 1, 0), Sent(2, 0, 3, 1, 1),
                                    Sent(2, 0, 1, 1, 1), Sent(2, 0, 2, 6, 5), Sent(2, 0, 4, 6, 25),
                                    Sent(2, 0, 4, 6, 30), Sent(2, 0, 4, 6, 35)}));
}

TEST_F(PanelControlRollo, DialogIsPulledInsideTheMainWindow) {
  auto* rollo = Make<CQFrame_Eib_Control_Rollo>(RolloRecord(false));
  // Close to the bottom right corner, where the usual offset would put the pop-up outside. It is
  // pulled back to a gap of 10 on the right and 40 at the bottom; one 200 wide would start at x
  // 590.
  rollo->move(790, 590);
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Rollo>(
      rollo, [](CQFrame_Eib_Control_Rollo_Dlg_Rollo* dlg) {
        EXPECT_EQ(dlg->geometry().x(), 800 - dlg->width() - 10);
        EXPECT_EQ(dlg->geometry().y(), 600 - dlg->height() - 40);
      });
  rollo->move(0, 0);
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Rollo>(
      rollo, [](CQFrame_Eib_Control_Rollo_Dlg_Rollo* dlg) {
        // With enough room the pop-up sits at a fixed offset from the control, 30 to the right and
        // 40 down.
        EXPECT_EQ(dlg->geometry().topLeft(), QPoint(30, 40));
      });
}

TEST_F(PanelControlRollo, DialogClosesByItself) {
  m_prompt.set_time_divisor(18000);  // three minutes become 10 ms
  auto* rollo = Rollo(false);
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Rollo>(
      rollo, [](CQFrame_Eib_Control_Rollo_Dlg_Rollo* dlg) {
        // qWaitFor runs the event loop, without which the closing timer could not fire. The 10
        // seconds are just the upper limit for a slow machine.
        EXPECT_TRUE(QTest::qWaitFor([dlg] { return !dlg->isVisible(); }, 10000));
      });
}

TEST_F(PanelControlRollo, RealLoopOfBothPopupsEndsThroughBeenden) {
  SetPrompt(nullptr);
  using Shutter = CQFrame_Eib_Control_Rollo_Dlg_Rollo;
  using Blind = CQFrame_Eib_Control_Rollo_Dlg_Raffstor;
  // Set up before the clicks, since each clicked() returns only after its pop-up was closed. The
  // steps are in the order in which the pop-ups open.
  ModalDriver driver({
      ModalDriver::On<Shutter>([](Shutter* dlg) {
        QTest::mouseClick(dlg->m_button_ab, Qt::LeftButton);
        QTest::mouseClick(dlg->m_button_beenden, Qt::LeftButton);
      }),
      ModalDriver::On<Blind>([](Blind* dlg) {
        QTest::mouseClick(dlg->m_button_lamelle_ab, Qt::LeftButton);
        QTest::mouseClick(dlg->m_button_beenden, Qt::LeftButton);
      }),
  });
  Rollo(false)->clicked();
  Rollo(true)->clicked();
  // Both steps ran and no time limit had to end a loop, so it was the button that closed the
  // pop-ups.
  EXPECT_EQ(driver.steps_done(), 2u);
  EXPECT_FALSE(driver.timed_out());
  EXPECT_EQ(m_sent, (std::vector<SentValue>{Sent(2, 0, 1, 1, 1), Sent(2, 0, 3, 1, 1)}));
}

TEST_F(PanelControlRollo, EditModeAndRemoteClickOpenNothing) {
  auto* run = Rollo(false);
  // The control's own id is accepted with 1 and a different one refused with 0; neither opens a
  // pop-up, as the empty prompt list at the end confirms.
  EXPECT_EQ(run->remote_click(run->m_id), 1);
  EXPECT_EQ(run->remote_click(run->m_id + 1), 0);
  g_config.EditMode = 1;
  auto* edit = Rollo(false);
  // In edit mode a click changes the look of the control instead of opening the pop-up.
  edit->clicked();
  EXPECT_TRUE(edit->get_state());
  EXPECT_TRUE(m_prompt.asked().empty());
}

TEST_F(PanelControlRollo, OptionDialogStoresTheChosenType) {
  FakeEditor editor;
  SetPageEditor(&editor);
  _eib_control c = RolloRecord(true);
  // Any value other than 0 counts as blind, but the dialog turns 0.5 into entry 0, "Rollo".
  // Accepting without touching the box therefore stores 0 and makes the control a shutter.
  c.Param_Float[0] = 0.5;
  auto* rollo = Make<CQFrame_Eib_Control_Rollo>(c);
  EXPECT_TRUE(rollo->blind_mode());
  QString shown;
  m_prompt.push_fn([&shown](QDialog* dlg) {
    // Read while the dialog still exists and checked after show_options() has returned.
    shown = dlg->findChild<QComboBox*>()->currentText();
    dlg->accept();
    return 1;
  });
  rollo->show_options();
  EXPECT_EQ(shown, "Rollo");
  EXPECT_EQ(rollo->m_eib_control.Param_Float[0], 0);
  EXPECT_FALSE(rollo->blind_mode());
  EXPECT_EQ(editor.widget_updates, 1);
}

// An English panel shows both pop-ups and the option dialog in English.
TEST_F(PanelControlRollo, PopupsAndOptionsSpeakThePanelsLanguage) {
  FakeEditor editor;
  SetPageEditor(&editor);
  // In place before the dialogs are built, as they fetch their texts then. An empty
  // UnmarkedTexts() list means that no text got past the translator.
  TestTranslator english(MarkedText);
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Rollo>(
      Rollo(false), [](QDialog* dlg) { EXPECT_EQ(UnmarkedTexts(dlg), QStringList()); });
  WithDialog<CQFrame_Eib_Control_Rollo_Dlg_Raffstor>(
      Rollo(true), [](QDialog* dlg) { EXPECT_EQ(UnmarkedTexts(dlg), QStringList()); });
  m_prompt.push_fn([](QDialog* dlg) {
    EXPECT_EQ(UnmarkedTexts(dlg), QStringList());
    return 0;
  });
  Rollo(false)->show_options();
}

}  // namespace
