/*
 * Builds two modal dialogs and converts the code bytes of a data definition to and from hex text.
 * The data dialog fills its rows from g_config for meter m_unit when it is run, and writes them
 * back on save once each code text has been read without error. The address dialog leaves its two
 * spin boxes for the caller to read. The buttons end both with 1 for save or Ok and 0 for cancel.
 */
#include "dlg_config_mbus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cctype>

#include "number_text.h"
#include "shell/base/msgbox.h"
#include "shell/base/prompt.h"
#include "shell/base/shell_globals.h"

namespace {

constexpr int kCodeDigits = 2 * MBUS_CODE_COUNT;
constexpr int kOffsetMax = 255;
constexpr int kLenMax = 8;

// With both flags off, Enter in a field does not press one of the dialog's buttons and so cannot
// save or close it by accident.
QPushButton* PlainButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setDefault(false);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

QString MbusCodeToText(const int32_t code[MBUS_CODE_COUNT]) {
  QString text;
  // The mask keeps the low byte, so each value gives exactly two digits, even a negative one: -1
  // becomes FF.
  for (int b = 0; b < MBUS_CODE_COUNT; ++b)
    text += QString::asprintf("%02X", static_cast<unsigned>(code[b]) & 0xFFu);
  return text;
}

bool MbusCodeFromText(const QString& text, int32_t code[MBUS_CODE_COUNT]) {
  QByteArray digits;
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    // isxdigit is defined only for unsigned char values and EOF, so a character beyond ASCII is
    // replaced by 0, which is no hex digit.
    if (!isxdigit(c.unicode() < 0x80 ? c.toLatin1() : 0)) return false;
    digits.append(c.toLatin1());
  }
  // This also keeps the number of zeros added below from going negative.
  if (digits.size() > kCodeDigits) return false;
  // An empty text gets zeros only and so reads as a code of zero bytes, not as an error.
  digits.prepend(QByteArray(kCodeDigits - digits.size(), '0'));
  // Written only after all checks have passed, which is what leaves the caller's code untouched on
  // false.
  for (int b = 0; b < MBUS_CODE_COUNT; ++b) {
    const std::string_view pair(digits.constData() + 2 * b, 2);
    code[b] = static_cast<int32_t>(text_to_int64(pair, 16));
  }
  return true;
}

// Each of the six editors of a row spans two grid columns, so editor c starts at grid column 2 *
// c. The UpdateData at the end shows meter 0, the default of m_unit; exec_dialog fills the rows
// again for the meter set by then.
CDlg_Config_MBUS_Unit_DataDef::CDlg_Config_MBUS_Unit_DataDef(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(tr("Offset ist ohne Header (- 7 Byte bei long Frame)"), this), 0, 0, 1,
                  6);
  grid->addWidget(new QLabel(tr("Offset"), this), 1, 0, 1, 2);
  grid->addWidget(new QLabel(tr("Länge"), this), 1, 2, 1, 2);
  grid->addWidget(new QLabel(tr("Datentyp"), this), 1, 4, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("ID Code (DIF/VIF Hex)"), this), 1, 10, 1, 2);
  for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
    const int row = 2 + d;
    m_offset[d] = new QSpinBox(this);
    m_offset[d]->setRange(0, kOffsetMax);
    m_len[d] = new QSpinBox(this);
    m_len[d]->setRange(0, kLenMax);
    m_datatyp[d] = new QComboBox(this);
    m_datatyp[d]->addItem(tr("Dezimal"));
    m_datatyp[d]->addItem(tr("Fließkommazahl"));
    m_swap[d] = new QCheckBox(QStringLiteral("Swap"), this);
    m_bcd[d] = new QCheckBox(QStringLiteral("BCD"), this);
    m_code[d] = new QLineEdit(this);
    QWidget* columns[] = {m_offset[d], m_len[d], m_datatyp[d], m_swap[d], m_bcd[d], m_code[d]};
    for (int c = 0; c < 6; ++c) grid->addWidget(columns[c], row, 2 * c, 1, 2);
  }
  m_button_cancel = PlainButton(tr("Beenden"), this);
  m_button_save = PlainButton(tr("Speichern"), this);
  grid->addWidget(m_button_cancel, 20, 0, 1, 2);
  grid->addWidget(m_button_save, 20, 10, 1, 2);
  connect(m_button_cancel, &QAbstractButton::clicked, this,
          &CDlg_Config_MBUS_Unit_DataDef::slot_button_cancel);
  connect(m_button_save, &QAbstractButton::clicked, this,
          &CDlg_Config_MBUS_Unit_DataDef::slot_button_save);
  UpdateData(false);
}

void CDlg_Config_MBUS_Unit_DataDef::UpdateData(bool save) {
  // An index outside the record is ignored in both directions, so the arrays are not read or
  // written beyond their end.
  if (m_unit < 0 || m_unit >= MBUS_METER_COUNT) return;
  _mbus_config& cfg = g_config.m_mbus_config;
  for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
    if (save) {
      cfg.Mbus_ID_Offs[m_unit][d] = m_offset[d]->value();
      cfg.Mbus_ID_Len[m_unit][d] = m_len[d]->value();
      // The position in the combo box is the stored value: 0 for the decimal type, 1 for floating
      // point.
      cfg.Mbus_ID_DataTyp[m_unit][d] = m_datatyp[d]->currentIndex();
      cfg.Mbus_ID_Swap[m_unit][d] = m_swap[d]->isChecked() ? 1 : 0;
      cfg.Mbus_BCD_Code[m_unit][d] = m_bcd[d]->isChecked() ? 1 : 0;
      // The result is not needed here: slot_button_save has already read each of these texts, and
      // a text that fails leaves the stored code as it was.
      MbusCodeFromText(m_code[d]->text(), cfg.Mbus_ID_Code[m_unit][d]);
    } else {
      // A spin box clamps what it is given: a stored offset of 300 shows as 255, and the next save
      // stores 255.
      m_offset[d]->setValue(cfg.Mbus_ID_Offs[m_unit][d]);
      m_len[d]->setValue(cfg.Mbus_ID_Len[m_unit][d]);
      m_datatyp[d]->setCurrentIndex(cfg.Mbus_ID_DataTyp[m_unit][d]);
      m_swap[d]->setChecked(cfg.Mbus_ID_Swap[m_unit][d] != 0);
      m_bcd[d]->setChecked(cfg.Mbus_BCD_Code[m_unit][d] != 0);
      m_code[d]->setText(MbusCodeToText(cfg.Mbus_ID_Code[m_unit][d]));
    }
  }
}

// Set m_unit before this call. Filling the rows here also drops edits left over from an earlier
// run that was cancelled.
int CDlg_Config_MBUS_Unit_DataDef::exec_dialog() {
  UpdateData(false);
  return Prompt()->run(PromptKind::Dialog, this, tr("Daten Definition"));
}

// All rows are checked before the first is stored, so a bad code in the last row leaves the whole
// record unchanged. Only the record in g_config changes here; no file is written.
void CDlg_Config_MBUS_Unit_DataDef::slot_button_save() {
  // A code that is no code is never stored (as zeros or cut): the dialog
  // stays open on it.
  for (int d = 0; d < MBUS_DEF_COUNT; ++d) {
    int32_t code[MBUS_CODE_COUNT];
    if (MbusCodeFromText(m_code[d]->text(), code)) continue;
    // The faulty text is selected, so that typing replaces it once the message is closed.
    m_code[d]->setFocus();
    m_code[d]->selectAll();
    ShowInfoBox(tr("Kein ID Code in Zeile %1 (16 Hex-Ziffern, Leerzeichen erlaubt): %2")
                    .arg(d + 1)
                    .arg(m_code[d]->text()),
                60);
    return;
  }
  UpdateData(true);
  done(1);
}

void CDlg_Config_MBUS_Unit_DataDef::slot_button_cancel() { done(0); }

CDlg_Config_MBUS_Src_Dst_Addr::CDlg_Config_MBUS_Src_Dst_Addr(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  auto* grid = new QGridLayout(this);
  m_old_addr = new QSpinBox(this);
  m_new_addr = new QSpinBox(this);
  // Primary addresses only: 253 to 255 are the addresses every meter on
  // the line answers to, and a meter never takes one of them as its own.
  for (QSpinBox* box : {m_old_addr, m_new_addr}) box->setRange(0, MBUS_LAST_PRIMARY_ADDRESS);
  grid->addWidget(new QLabel(tr("Alte Adresse: "), this), 0, 0);
  grid->addWidget(m_old_addr, 0, 1);
  grid->addWidget(new QLabel(tr("Neue Adresse: "), this), 0, 2);
  grid->addWidget(m_new_addr, 0, 3);
  m_button_cancel = PlainButton(tr("Beenden"), this);
  m_button_ok = PlainButton(QStringLiteral("Ok"), this);
  grid->addWidget(m_button_cancel, 2, 0, 1, 2);
  grid->addWidget(m_button_ok, 2, 2, 1, 2);
  connect(m_button_cancel, &QAbstractButton::clicked, this,
          &CDlg_Config_MBUS_Src_Dst_Addr::slot_button_cancel);
  connect(m_button_ok, &QAbstractButton::clicked, this,
          &CDlg_Config_MBUS_Src_Dst_Addr::slot_button_save);
}

void CDlg_Config_MBUS_Src_Dst_Addr::slot_button_save() { done(1); }

void CDlg_Config_MBUS_Src_Dst_Addr::slot_button_cancel() { done(0); }
