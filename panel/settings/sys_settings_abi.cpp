/*
 * Describes the alarm panel's settings page as data: kRows ties each input to a field of
 * _abi_config, and kPage adds the record, its writer and the file. The form base class builds,
 * loads and saves the page from these tables, so the class itself only collects pointers to the
 * finished inputs.
 */
#include "sys_settings_abi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "shell/base/shell_globals.h"
#include "settings_files.h"

namespace {

const char* const kFile = SettingsFileName(SETTINGS_FILE_ABI);
const char* const kBaudRates[] = {"110",  "300",   "600",   "1200",  "2400",  "4800",
                                  "9600", "19200", "38400", "57600", "115200"};
// The daemon addresses the panel with the byte named in the text.
const char* const kModels[] = {"MC-1500 (A=0x00)", "MC-1200 (A=0x80)", "MC-1100 (A=0x90)"};

#define TR(text) QT_TRANSLATE_NOOP("CQFrame_Sys_Settings_Abi", text)
#define ABI(m) INI_AT(_abi_config, m)
const FormRow kRows[] = {
    FormUse(ABI(m_fuse_it), 0, 0, TR("Verwenden")).Span(1, 2),
    FormLine(ABI(CommPort), 1, 1, TR("Schnittstelle (z.B.\\\\.\\COM10)")).Width(130),
    FormNumbers(ABI(m_baudrate), 1, 3, TR("Baudrate")).Items(kBaudRates),
    FormChoice(ABI(m_typ), 1, 4).Items(kModels),
};
#undef ABI
#undef TR

const SettingsFormPage kPage = {"CQFrame_Sys_Settings_Abi", kRows,
                                RecordIo<&CConfig::m_abi_config, WriteAbi>(), kFile,
                                SettingsGrid(2, 5, 6, 8)};

}  // namespace

CQFrame_Sys_Settings_Abi::CQFrame_Sys_Settings_Abi(QWidget* parent)
    : CQFrame_Sys_Settings_Form(parent, kPage) {}

void CQFrame_Sys_Settings_Abi::AfterBuild(QGridLayout*) {
  // Listed in the order of kRows. m_baudrate and m_typ have the same type, so the compiler would
  // not notice the two being swapped.
  m_form.Bind(m_use_it, m_comm_port, m_baudrate, m_typ);
}
