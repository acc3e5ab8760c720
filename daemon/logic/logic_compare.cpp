/*
 * Turns numeric inputs into switching outputs or into one minimum or maximum. The three CMP blocks
 * share one calc(), which passes the last result from BlockState[0] to relation(), so a relation
 * can leave it standing. The limit switch has no such flag: its output value itself is the memory
 * between the two limits. The window comparator works from its one-second tick, where a small
 * phase machine separates switching off from switching on.
 */
#include "logic_compare.h"

void CLogic_GUI_Control_Cmp::calc() {
  const bool previous = ctrl.BlockState[0] != 0;
  const bool result = relation(previous);
  ctrl.BlockState[0] = result ? 1 : 0;
  if (result) {
    ctrl.OutputValue[0] = ctrl.ValueOutOn;
  } else {
    // Without an off value A1 keeps its last value and nothing is sent. The false result is
    // already stored, so the next true one counts as a flip and is forced out again.
    if (ctrl.UseValueOutOff == 0) return;
    ctrl.OutputValue[0] = ctrl.ValueOutOff;
  }
  if (result != previous) write_all_outputs(true);
  write_all_outputs(false);
}

// With h = 1 and E2 = 20, type 1 turns true from 21, false below 19, and keeps r in between. Type
// 0 ignores h and compares exactly.
bool CLogic_GUI_Control_CMP_0::relation(bool r) const {
  const double e1 = in(0), e2 = in(1), h = ctrl.Param[0];
  switch (ctrl.TypLogic) {
    case 0:
      return e1 == e2;
    case 1:
      if (e1 >= e2 + h) r = true;
      if (e2 - h > e1) r = false;
      return r;
    case 2:
      if (e1 > e2 + h) r = true;
      if (e2 - h >= e1) r = false;
      return r;
    case 3:
      if (e1 <= e2 - h) r = true;
      if (e1 > e2 + h) r = false;
      return r;
    case 4:
      // With h = 0, equal inputs meet neither test here, so the previous result stands.
      if (e2 - h > e1) r = true;
      if (e1 > e2 + h) r = false;
      return r;
    default:
      return r;
  }
}

bool CLogic_GUI_Control_CMP_1::relation(bool r) const {
  const double e1 = in(0), offs1 = in(1), e3 = in(2), offs2 = in(3);
  const double a = e1 + offs1, b = e3 + offs2;
  switch (ctrl.TypLogic) {
    case 0:
      return a == b;
    case 1:
      return a >= b;
    case 2:
      return a > b;
    case 3:
      return a <= b;
    case 4:
      return a < b;
    // From this type on nothing is added: Offs1 is the limit for E1 and Offs2 the limit for E3.
    // Types 5 and 11 hold their result between the tests, and the second test wins when both
    // apply.
    case 5:
      if (e1 < offs1) r = true;
      if (e3 > offs2) r = false;
      return r;
    case 6:
      return e1 > offs1 && e3 < offs2;
    case 7:
      return e1 > offs1 && e3 > offs2;
    case 8:
      return e1 > offs1 || e3 > offs2;
    case 9:
      return e1 < offs1 || e3 < offs2;
    case 10:
      return e1 > offs1 || e3 < offs2;
    case 11:
      if (e1 > offs1) r = true;
      if (e3 < offs2) r = false;
      return r;
    default:
      return r;
  }
}

bool CLogic_GUI_Control_CMP_2::relation(bool r) const {
  const double a = in(0) + in(1), b = in(2) + in(3), c = in(4) + in(5), d = in(6) + in(7);
  switch (ctrl.TypLogic) {
    case 0:
      // The off condition is tested last, so it wins when both hold; when neither holds, r stays.
      if (a < b) r = true;
      if (c > d) r = false;
      return r;
    case 1:
      if (a > b) r = true;
      if (c < d) r = false;
      return r;
    default:
      return r;
  }
}

void CLogic_GUI_Control_CMP_WIN::configure(const _logic_gui_control& rec) {
  CLogic_GUI_Control::configure(rec);
  // step and last_step must differ here, so that the first tick runs the switching sequence and
  // forces all outputs off.
  step = NO_STEP;
  last_step = -1;
  phase = 0;
}

void CLogic_GUI_Control_CMP_WIN::tick_1s() {
  CLogic_GUI_Control::tick_1s();
  const double v = ctrl.InputValue[0] + ctrl.Param[9];
  const double h = ctrl.Param[10];
  const double* s = ctrl.Param;  // thresholds of steps 1..8
  bool found = false;
  for (int k = 0; k < STEP_COUNT - 1 && !found; ++k) {
    // With thresholds 10 and 20 and h = 1, step 0 covers 11 up to but not including 19. A value in
    // a gap between bands, such as 20, finds no step and leaves the last one in force.
    if (v >= s[k] + h && v < s[k + 1] - h) {
      step = k;
      found = true;
    }
  }
  if (!found && v >= s[STEP_COUNT - 1] + h) step = STEP_COUNT - 1;

  // A change is taken up only in phase 0. One that comes during a running sequence still differs
  // from last_step afterwards and then starts its own sequence.
  if (step != last_step && phase == 0) {
    phase = 1;
    last_step = step;
  }
  const bool has_step = step >= 0 && step < STEP_COUNT;
  switch (phase) {
    case 0:
      if (has_step) {
        ctrl.OutputValue[step] = ctrl.ValueOutOn;
      } else {
        for (int i = 0; i < STEP_COUNT; ++i) ctrl.OutputValue[i] = ctrl.ValueOutOff;
      }
      break;
    case 1:
      for (int i = 0; i < STEP_COUNT; ++i) ctrl.OutputValue[i] = ctrl.ValueOutOff;
      write_all_outputs(true);
      phase = 2;
      break;
    case 2:
      // Without a step (nothing reached yet) there is no output to switch
      // on: the block has only eight.
      if (has_step) {
        ctrl.OutputValue[step] = ctrl.ValueOutOn;
        write_output(step, true);
      }
      phase = 3;
      break;
    default:
      phase = 0;
      break;
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_Grenzwert::calc() {
  const double e1 = ctrl.InputValue[0], on_limit = ctrl.InputValue[1];
  const double off_limit = ctrl.InputValue[2], release = ctrl.InputValue[3];
  // With limits 18 (on) and 21 (off), the output switches on at 18 and stays on until 21. The off
  // test comes second, so a release of 0 always ends in the off value.
  if (on_below) {
    if (e1 <= on_limit && release != 0.0) ctrl.OutputValue[0] = ctrl.ValueOutOn;
    if (e1 >= off_limit || release == 0.0) ctrl.OutputValue[0] = ctrl.ValueOutOff;
  } else {
    if (e1 >= on_limit && release != 0.0) ctrl.OutputValue[0] = ctrl.ValueOutOn;
    if (e1 <= off_limit || release == 0.0) ctrl.OutputValue[0] = ctrl.ValueOutOff;
  }
  write_all_outputs(false);
}

void CLogic_GUI_Control_MIN_MAX::calc() {
  const bool previous = ctrl.BlockState[0] != 0;
  bool result = false;
  double lo = 0.0, hi = 0.0;
  for (int i = 0; i < 8; ++i) {
    if (!input_connected(i)) continue;
    const double v = ctrl.InputValue[i];
    // The first connected input seeds both extremes; starting from 0 would falsify a minimum of
    // positive values.
    if (!result) {
      lo = hi = v;
      result = true;
    } else {
      if (v <= lo) lo = v;
      if (v >= hi) hi = v;
    }
  }
  ctrl.BlockState[0] = result ? 1 : 0;
  if (result && (ctrl.TypLogic == 0 || ctrl.TypLogic == 1)) {
    const double m = ctrl.TypLogic == 0 ? lo : hi;
    const bool skip_offset = ctrl.Param[0] != 0.0 && m == 0.0;
    // For a maximum of inputs 3 and 7 with an offset of 2, A1 becomes 9.
    ctrl.OutputValue[0] = skip_offset ? 0.0 : m + ctrl.ValueOutOff;
  }
  if (result != previous) write_all_outputs(true);
  write_all_outputs(false);
}

void CLogic_GUI_Control_MIN_MAX::after_start() { calc(); }
