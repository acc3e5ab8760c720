/*
 * Describes a settings form as a static table of rows, tied to the fields of one configuration
 * record, and hands it to the shared form base class. Once the widgets exist, AfterBuild fetches
 * them by row index into members and adds the captions that the table does not carry.
 * InputsAccepted reads those members, so it depends on AfterBuild having run.
 */
#include "sys_settings_csys.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "settings_main_services.h"
#include "shell/base/shell_globals.h"
#include "settings_files.h"

namespace {
const char* const kFile = SettingsFileName(SETTINGS_FILE_CSYSD);
// Integer division: 16 filters give two columns of 8 rows.
constexpr int kRowsPerColumn = CSYSD_FILTER_COUNT / 2;

// These are positions in kRows, used by AfterBuild to fetch widgets, so a row added or moved there
// needs the same change here.
enum { ROW_USE, ROW_ACK, ROW_HG, ROW_HG_IP };
#define CSYS(m) INI_AT(_csysd_config, m)
const FormRow kRows[] = {
    FormUse(CSYS(m_fuse_it), 0, 0, QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Csys", "Verwenden"))
        .Span(1, 2),
    FormCheck(CSYS(UseAck), 1, 0,
              QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Csys", "Bestätigte Telegramme"))
        .Span(1, 2),
    // Two columns of filters: main group, then the controller's address.
    FormSpin(INI_EACH(_csysd_config, HG), 4, 1,
             QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Csys", "Filter %1"), 0, 255)
        .Repeat(CSYSD_FILTER_COUNT)
        .Columns(kRowsPerColumn, 4),
    FormLine(INI_EACH(_csysd_config, HG_IP), 4, 2)
        .Repeat(CSYSD_FILTER_COUNT)
        .Columns(kRowsPerColumn, 4)
        .Width(130)
        .Length(CQFrame_Sys_Settings_Csys::kAddressLength),
};
#undef CSYS

const SettingsFormPage kPage = {"CQFrame_Sys_Settings_Csys", kRows,
                                RecordIo<&CConfig::m_csysd_config, WriteCsysd>(), kFile,
                                SettingsGrid(2, 13, 14, 8)};

}  // namespace

CQFrame_Sys_Settings_Csys::CQFrame_Sys_Settings_Csys(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {}

void CQFrame_Sys_Settings_Csys::AfterBuild(QGridLayout* grid) {
  m_use_it = m_form.Get<QCheckBox>(ROW_USE);
  m_use_ack = m_form.Get<QCheckBox>(ROW_ACK);
  for (int i = 0; i < CSYSD_FILTER_COUNT; ++i) {
    m_hg[i] = m_form.Get<QSpinBox>(ROW_HG, i);
    m_hg_ip[i] = m_form.Get<QLineEdit>(ROW_HG_IP, i);
  }
  grid->addWidget(
      new QLabel(tr("Nur hier angegebene Adressen werden an die SPS weitergeleitet"), this), 2, 0,
      1, 10);
  // Must match the column step of 4 in kRows: the headings land in grid columns 1 and 2 for the
  // first half, 5 and 6 for the second.
  for (int half = 0; half < 2; ++half) {
    grid->addWidget(new QLabel(tr("HG"), this), 3, 1 + 4 * half);
    grid->addWidget(new QLabel(tr("IP"), this), 3, 2 + 4 * half);
  }
}

// A filter the controllers are reached through (main group and address) needs
// an address the daemon can send to; it would drop every telegram of that
// main group otherwise.
bool CQFrame_Sys_Settings_Csys::InputsAccepted() {
  for (int i = 0; i < CSYSD_FILTER_COUNT; ++i) {
    const QString addr = m_hg_ip[i]->text();
    // Main group 0 lets even a malformed address through, as does an empty address with any group.
    if (m_hg[i]->value() == 0 || addr.isEmpty() || SettingsIpv4Address(addr)) continue;
    m_hg_ip[i]->setFocus();
    // The number shown counts from one, so index 0 is reported as filter 1; checking stops at the
    // first refusal.
    SettingsRefuseAddress(tr("Filter %1").arg(i + 1), addr);
    return false;
  }
  return true;
}
