// The data-logger page's data model: log files, channel states and the
// point lists of every tab's curves.
#include <QFile>
#include <cstring>

#include "descriptor.h"
#include "log.h"
#include "log_page.h"
#include "shell/base/msgbox.h"
#include "shell/base/shell_globals.h"
#include "visu/control_info.h"

namespace {

// UpdateCurves counts past this before it refreshes the progress text, so the first refresh comes
// at the 3001st record and reads "Record 3000".
constexpr int kProgressEvery = 3000;
constexpr int kSwitchEis = 1;

int MaxTabs() { return g_config.m_logging_config.MaxTabs; }

// The value a channel draws for a raw value: factor and offset, then the
// maximum, then the minimum (which wins when it lies above the maximum).
double Scaled(const _log_channel& ch, double x) {
  // With Factor 10, Offset 5 and Max 12, a raw 1 gives 15 and is drawn as 12.
  double v = x * ch.Factor + ch.Offset;
  if (v > ch.Max) v = ch.Max;
  if (v < ch.Min) v = ch.Min;
  return v;
}

_log_record Point(const _log_record& record, double value) {
  _log_record point = record;
  point.value = value;
  return point;
}

}  // namespace

bool CQFrame_Log::ReadRecord(FILE* file, _log_record& record) {
  return ReadLogRecord(file, record);
}

// Adds to list without emptying it, so callers that want only this file's records clear the list
// first. An incomplete record at the end of the file just ends the loop and still counts as
// success.
bool CQFrame_Log::ReadLogFile(const QString& path, std::vector<_log_record>& list) {
  const QByteArray name = QFile::encodeName(path);
  FILE* file = OpenStream(name.constData(), "rb");
  if (file == nullptr) {
    write_log("ERROR READ LOG: %s\n", name.constData());
    return false;
  }
  write_log("Read: %s\n", name.constData());
  _log_record record;
  while (ReadRecord(file, record)) list.push_back(record);
  fclose(file);
  return true;
}

// Works from g_config as it stands and leaves the point lists alone. Both tab limits are needed:
// MaxTabs comes from the configuration, while the arrays hold only LOG_WINDOW_COUNT tabs.
void CQFrame_Log::FindChannelUnits() {
  for (auto& tab : m_channel) {
    for (_log_view_channel& ch : tab) ch = _log_view_channel();
  }
  for (int t = 0; t < MaxTabs() && t < LOG_WINDOW_COUNT; ++t) {
    for (int c = 0; c < LOG_CHANNEL_COUNT; ++c) {
      const char* name = g_config.m_logging_config.channels[t][c].EibUnitName;
      if (name[0] == '\0') continue;
      // A name missing from the table, or a constant, keeps only its name:
      // such a channel never matches a record.
      g_config.FindEibUnit(name, m_channel[t][c].unit);
    }
  }
}

void CQFrame_Log::ClearCurves() {
  for (int t = 0; t < MaxTabs() && t < LOG_WINDOW_COUNT; ++t) {
    for (CScope_Channel& points : m_points[t]) points.clear();
  }
}

// Relies on records arriving in list order, because last_value carries the previous record's value
// over to the next one. One record can feed several channels when they share a group address.
void CQFrame_Log::AddRecord(const _log_record& record) {
  for (int t = 0; t < MaxTabs() && t < LOG_WINDOW_COUNT; ++t) {
    for (int c = 0; c < LOG_CHANNEL_COUNT; ++c) {
      _log_view_channel& view = m_channel[t][c];
      const _eib_unit& unit = view.unit;
      if (!_eib_unit::is_addr_set(unit.Addr_Write) ||
          memcmp(unit.Addr_Write, record.dest, sizeof(record.dest)) != 0) {
        continue;
      }
      _log_channel& ch = g_config.m_logging_config.channels[t][c];
      // A factor of 0 counts as 1, and this is written back into g_config itself, not into a copy.
      if (ch.Factor == 0) ch.Factor = 1.0;
      double v = record.value;
      if (unit.Eis_Typ == kSwitchEis && ch.Invert != 0) v = v == 0.0 ? 1.0 : 0.0;
      // The extra point holds the old value at the new record's time, which makes a vertical edge.
      // With Factor 10 and Offset 5, a switch going from 0 to 1 adds 5 and then 15, both at the
      // same time.
      if ((unit.Eis_Typ == kSwitchEis || ch.Rect != 0) && view.last_value != v)
        m_points[t][c].push_back(Point(record, Scaled(ch, view.last_value)));
      view.last_value = v;
      m_points[t][c].push_back(Point(record, Scaled(ch, v)));
    }
  }
}

bool CQFrame_Log::UpdateCurves(const std::vector<_log_record>& list) {
  const int total = static_cast<int>(list.size());
  if (isVisible()) ProgressShow(0, total, QStringLiteral("Reading Data"), QString());
  for (int t = 0; t < MaxTabs() && t < LOG_WINDOW_COUNT; ++t) {
    for (int c = 0; c < LOG_CHANNEL_COUNT; ++c) {
      m_points[t][c].clear();
      m_channel[t][c].last_value = 0;
    }
  }
  m_scope->reset_channels();
  m_scope->m_draw_lines_to_act_date = g_config.m_logging_config.DrawLinesToActDate != 0;
  for (int c = 0; c < LOG_CHANNEL_COUNT; ++c) {
    m_scope->set_channel_name(
        c,
        Latin1Field(g_config.m_logging_config.channels[m_current_tab][c].Caption, LOG_TEXT_SIZE));
  }
  int counter = 0;
  int done = 0;
  for (const _log_record& record : list) {
    if (++counter > kProgressEvery) {
      ProgressSetValue(done);
      ProgressSetText2(QStringLiteral("Record %1").arg(done));
      counter = 0;
    }
    AddRecord(record);
    ++done;
  }
  ProgressSetText2(QStringLiteral("Update View"));
  ProgressSetValue(total / 2);
  m_scope->set_data(&m_points[m_current_tab]);
  ProgressHide();
  return true;
}

// When several points share a time, the last one wins, so at a step the new value is returned.
// With points at 10, 20 and 20, time 15 gives the first and time 20 the third. The result is the
// scaled value, not the raw one.
double CQFrame_Log::ValueAt(int tab, int channel, int64_t time) const {
  if (tab < 0 || tab >= LOG_WINDOW_COUNT || channel < 0 || channel >= LOG_CHANNEL_COUNT) return 0;
  const _log_record* found = nullptr;
  for (const _log_record& point : m_points[tab][channel]) {
    if (point.time <= time) {
      found = &point;
    } else if (found != nullptr) {
      break;
    }
  }
  return found != nullptr ? found->value : 0;
}
