// The generic form page the plain settings pages are made of: shown, it
// builds its rows and its own widgets, places "Speichern" where its
// description says and shows the record; "Speichern" stores the inputs into
// the record, lets the page add its part, writes and sends the file and
// re-applies the Use box; a failed write is reported and sends nothing;
// the daemon sending the page's file reloads it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <string>
#include <vector>

#include "msg_ids.h"
#include "settings/sys_settings_base.h"
#include "settings_test_support.h"

namespace {

struct Record {
  int32_t use = 0;
  int32_t count = 0;
};
Record g_record;
bool g_write_ok = true;
// What the page did, in order.
std::vector<std::string> g_events;

void Event(const std::string& what, int value) { g_events.push_back(what + std::to_string(value)); }

#define REC(m) INI_AT(Record, m)
const FormRow kRows[] = {
    FormUse(REC(use), 0, 0, "Verwenden"),
    FormSpin(REC(count), 1, 1, "Anzahl", 0, 99),
};
#undef REC

const char kFile[] = "quarzel_form_test.ini";
const SettingsFormPage kPage = {"FormPageTest", kRows,
                                SettingsRecordIo([] { return static_cast<void*>(&g_record); },
                                                 [] {
                                                   Event("write ", g_record.count);
                                                   return g_write_ok;
                                                 }),
                                kFile, SettingsGrid(3, 4, 5, 6, 1, 1)};

class TestPage : public CQFrame_Sys_Settings_Form {
 public:
  explicit TestPage(QWidget* parent) : CQFrame_Sys_Settings_Form(parent, kPage) {}

  QCheckBox* m_use = nullptr;
  QSpinBox* m_count = nullptr;
  QPushButton* m_own = nullptr;

 protected:
  void AfterBuild(QGridLayout* grid) override {
    m_form.Bind(m_use, m_count);
    m_own = new QPushButton("Eigen", this);
    grid->addWidget(m_own, 2, 0);
    m_form.FollowUse(m_own);
  }
  void AfterLoad() override { Event("loaded ", m_count->value()); }
  void BeforeWrite() override { Event("saved ", g_record.count); }
  void AfterWrite() override { Event("after ", g_record.count); }
};

class SysSettingsFormPage : public PageTest<TestPage> {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    g_record = {1, 7};
    g_write_ok = true;
    g_events.clear();
  }
  // The grid cell and span of w.
  std::vector<int> Place(QWidget* w) const {
    auto* grid = static_cast<QGridLayout*>(m_page->layout());
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(w), &row, &column, &rows, &columns);
    return {row, column, rows, columns};
  }
};

TEST_F(SysSettingsFormPage, ShownItBuildsAsDescribedAndLoadsTheRecord) {
  m_page->slot_load();  // not created: nothing happens
  EXPECT_TRUE(g_events.empty());
  ShowPage();
  ASSERT_NE(m_page->m_save, nullptr);
  EXPECT_EQ(m_page->m_save->text(), "Speichern");
  EXPECT_EQ(Place(m_page->m_save), (std::vector<int>{5, 6, 1, 1}));
  auto* grid = static_cast<QGridLayout*>(m_page->layout());
  EXPECT_EQ(grid->contentsMargins(), QMargins(3, 3, 3, 3));
  EXPECT_EQ(grid->rowStretch(4), 10);
  // The inputs, then the page's own widget, then "Speichern".
  EXPECT_EQ(m_page->m_use->nextInFocusChain(), m_page->m_count);
  EXPECT_EQ(m_page->m_own->nextInFocusChain(), m_page->m_save);
  EXPECT_TRUE(m_page->m_use->isChecked());
  EXPECT_EQ(m_page->m_count->value(), 7);
  EXPECT_TRUE(m_page->m_own->isEnabled());
  EXPECT_EQ(g_events, std::vector<std::string>{"loaded 7"});
}

TEST_F(SysSettingsFormPage, SaveStoresWritesSendsInOrder) {
  ShowPage();
  g_events.clear();
  m_page->m_count->setValue(9);
  m_page->m_use->setChecked(false);  // not clicked: the save greys what follows
  QTest::mouseClick(m_page->m_save, Qt::LeftButton);
  EXPECT_EQ(g_record.use, 0);
  EXPECT_EQ(g_record.count, 9);
  EXPECT_EQ(g_events, (std::vector<std::string>{"saved 9", "write 9", "after 9"}));
  EXPECT_EQ(m_main.sent_files, std::vector<std::string>{kFile});
  EXPECT_FALSE(m_page->m_count->isEnabled());
  EXPECT_FALSE(m_page->m_own->isEnabled());
}

TEST_F(SysSettingsFormPage, AFailedWriteIsReportedAndNotSent) {
  ShowPage();
  g_write_ok = false;
  m_page->slot_save();
  EXPECT_TRUE(m_main.sent_files.empty());
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_TRUE(Asked()[0].contains(kFile));
}

TEST_F(SysSettingsFormPage, TheDaemonSendingThePagesFileReloadsIt) {
  ShowPage();
  g_record.count = 3;
  const QByteArray other = FileMsg("quarzel_other.ini");
  LinkPort()->dispatch(MSG_FILE, other.size(), other.constData());
  EXPECT_EQ(m_page->m_count->value(), 7);
  const QByteArray own = FileMsg(kFile);
  LinkPort()->dispatch(MSG_FILE, own.size(), own.constData());
  EXPECT_EQ(m_page->m_count->value(), 3);
}

}  // namespace
