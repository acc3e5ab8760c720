#include "logic_heat.h"

#include <string>

#include "ini_file.h"
#include "logic_files.h"
#include "logic_number.h"

namespace {

// Heat capacity of water in kJ/(kg K), as the single-precision constant the
// meter has always used.
const double kWaterFactor = static_cast<double>(4.19f);

constexpr const char* kPositionKey = "A_Durchschnitt_Gesamt_Anzahl";
constexpr const char* kFilledKey = "A_Array_Ok";

std::string value_key(int i) { return "Value_" + std::to_string(i); }

// Hourly values for a number of days, limited to the ring.
int hours_of(double days) {
  const int32_t hours = logic_to_int32(days * 24.0);
  if (hours < 0) return 0;
  return hours > CLogic_GUI_Control_SO_WINT_UMSCH::HOURS ? CLogic_GUI_Control_SO_WINT_UMSCH::HOURS
                                                         : hours;
}

// The days input as the block uses it: 1 to 7 (also for a value not yet come).
double limited_days(double days) {
  if (!(days >= 1.0)) return 1.0;
  return days > 7.0 ? 7.0 : days;
}

}  // namespace

// --- COUNT_WAERMELEIST ---

CLogic_GUI_Control_COUNT_WAERMELEIST::~CLogic_GUI_Control_COUNT_WAERMELEIST() {
  if (ctrl.Name[0] != '\0') save();
}

void CLogic_GUI_Control_COUNT_WAERMELEIST::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  logic_default_block_name(ctrl);
  take_counter_key();
  power_ok = false;
  saved_total = last_power = seconds = prev_reset = 0.0;
  refresh_count = save_count = 0;
  load();
  saved_total = ctrl.OutputValue[1];
}

void CLogic_GUI_Control_COUNT_WAERMELEIST::load() {
  ctrl.OutputValue[1] = logic_counter_load_actual(counter_key());
}

void CLogic_GUI_Control_COUNT_WAERMELEIST::save() {
  logic_counter_save_actual(counter_key(), ctrl.OutputValue[1]);
}

void CLogic_GUI_Control_COUNT_WAERMELEIST::update_power() {
  power_ok = ctrl.InputValid[0] && ctrl.InputValid[1] && ctrl.InputValid[2];
  if (ctrl.InputValue[3] == 0.0) {
    ctrl.OutputValue[0] = 0.0;
    power_ok = false;
  }
  if (power_ok) {
    const double c = ctrl.Param[0] != 0.0 ? ctrl.Param[0] : kWaterFactor;
    ctrl.OutputValue[0] =
        ctrl.InputValue[2] * c * (ctrl.InputValue[0] - ctrl.InputValue[1]) / 3600.0;
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_COUNT_WAERMELEIST::integrate() {
  // The seconds since the last integration ran at the power of that step.
  ctrl.OutputValue[1] += last_power * seconds / 3600.0;
  seconds = 0.0;
  last_power = ctrl.OutputValue[0];
}

void CLogic_GUI_Control_COUNT_WAERMELEIST::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  // The second that just ended ran at the power of the previous step; a
  // new power counts from now on.
  if (power_ok) seconds += 1.0;
  update_power();
  if (ctrl.OutputValue[0] != last_power) integrate();
  if (refresh_count++ > REFRESH_PERIOD_S) {
    if (seconds > 0.0) integrate();
    write_all_outputs(true);
    refresh_count = 0;
  }
  if (save_count++ > SAVE_PERIOD_S) {
    if (ctrl.OutputValue[1] != saved_total) {
      save();
      write_all_outputs(false);
      saved_total = ctrl.OutputValue[1];
    }
    save_count = 0;
  }
}

void CLogic_GUI_Control_COUNT_WAERMELEIST::calc() {
  const double reset = ctrl.InputValue[4];
  if (reset != 0.0 && prev_reset == 0.0) {
    ctrl.OutputValue[1] = 0.0;
    ctrl.OutputValue[0] = 0.0;
    seconds = 0.0;  // what ran before the reset is not counted after it
    save();
    load();
    saved_total = ctrl.OutputValue[1];
    write_all_outputs(true);
  }
  prev_reset = reset;
}

// --- SO_WINT_UMSCH ---

CLogic_GUI_Control_SO_WINT_UMSCH::~CLogic_GUI_Control_SO_WINT_UMSCH() {
  if (configured) save();
}

void CLogic_GUI_Control_SO_WINT_UMSCH::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  logic_default_block_name(ctrl);
  for (double& h : hourly) h = 0.0;
  minute_samples = 0;
  minute_sum = 0.0;
  sample_count = 0;
  load();
  // The stored hours decide from the first second on, not only after the
  // first sample of this run.
  update_average();
  configured = true;
}

int CLogic_GUI_Control_SO_WINT_UMSCH::hour_count() const { return hours_of(ctrl.InputValue[1]); }

int CLogic_GUI_Control_SO_WINT_UMSCH::position() const {
  const double p = ctrl.OutputValue[3];
  return p >= 0.0 && p < HOURS ? logic_to_int32(p) : 0;
}

double CLogic_GUI_Control_SO_WINT_UMSCH::mean(int count) const {
  if (count <= 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum += hourly[i];
  return sum / count;
}

void CLogic_GUI_Control_SO_WINT_UMSCH::update_average() {
  double* out = ctrl.OutputValue;
  if (out[4] > 0.0) {
    out[2] = mean(hours_of(limited_days(ctrl.InputValue[1])));
  } else if (out[3] > 0.0) {
    out[2] = mean(position());
  }
}

void CLogic_GUI_Control_SO_WINT_UMSCH::load() {
  CIniFile ini;
  ini.Read(GetLogicFileDir(), LOGIC_SO_WINT_FILE_NAME);
  const std::string section = ctrl.Name;
  // A stored position outside the ring (also a negative or broken one)
  // starts the ring over.
  const double position = ini.GetDouble(section, kPositionKey, 0.0);
  ctrl.OutputValue[3] = position >= 0.0 && position < HOURS ? logic_to_int32(position) : 0;
  ctrl.OutputValue[4] = ini.GetDouble(section, kFilledKey, 0.0);
  // Every stored hour is taken, not only those of the days input: a days
  // input that is not a constant is still 0 here, and taking nothing would
  // let the next save overwrite the stored week with zeros.
  for (int i = 0; i < HOURS; ++i) hourly[i] = ini.GetDouble(section, value_key(i), 0.0);
}

void CLogic_GUI_Control_SO_WINT_UMSCH::save() {
  CIniFile ini;
  ini.Read(GetLogicFileDir(), LOGIC_SO_WINT_FILE_NAME);
  const std::string section = ctrl.Name;
  ini.PutDouble(section, kPositionKey, ctrl.OutputValue[3]);
  ini.PutDouble(section, kFilledKey, ctrl.OutputValue[4]);
  const int count = hour_count();
  for (int i = 0; i < count; ++i) ini.PutDouble(section, value_key(i), hourly[i]);
  // The ini object rewrites the whole file (atomically) when it goes.
}

void CLogic_GUI_Control_SO_WINT_UMSCH::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  double* out = ctrl.OutputValue;
  if (sample_count++ > SAMPLE_PERIOD_S) {
    double& days = ctrl.InputValue[1];
    days = limited_days(days);
    if (!(out[3] >= 0.0 && out[3] < HOURS)) out[3] = 0.0;

    // An outside temperature that has not come yet reads 0 and is no sample.
    if (ctrl.InputValid[0]) {
      ++minute_samples;
      minute_sum += ctrl.InputValue[0];
      out[1] = minute_sum / minute_samples;
    }

    if (minute_samples >= SAMPLES_PER_HOUR) {
      hourly[position()] = minute_sum / SAMPLES_PER_HOUR;
      minute_samples = 0;
      minute_sum = 0.0;
      out[3] += 1.0;
      if (out[3] >= hour_count()) {
        out[4] = 1.0;
        out[3] = 0.0;
      }
      save();
    }
    sample_count = 0;
  }
  update_average();
  const bool ready = ctrl.Param[0] == 0.0 || out[4] > 0.0;
  out[0] = out[2] >= ctrl.InputValue[2] && ready ? 1.0 : 0.0;
  write_all_outputs(false);
}
