// The heating curve of a weather-compensated heating circuit: the flow
// temperature a radiator circuit needs at an outside temperature, with an
// optional correction by the room temperature.
#pragma once

// Flow setpoint for the outside temperature. The curve follows the radiator
// characteristic (exponent_x100 = radiator exponent x 100, 0.1 at least):
// at outside_design it reaches flow_max, at outside = room_setpoint it
// equals the room setpoint; the curve part is a whole number of degrees.
// Each degree the room is below its setpoint adds room_influence / 10
// degrees (a whole number) times the curve's slope factor; a room value
// outside -100 ... 100 counts as 0. The result lies within flow_min ...
// flow_max (flow_max wins if they cross). PID_NO_VALUE (1000.0) as outside
// or room_setpoint gives PID_NO_VALUE. When the outside temperature lies
// above the room setpoint and the curve's power has no real value there (a
// non-integer 1 / exponent), the curve part is 0.
double heating_curve(double room, double outside, double room_setpoint, double flow_max,
                     double flow_min, double outside_design, double exponent_x100,
                     double room_influence);
