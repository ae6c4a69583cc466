#!/usr/bin/env bash
# Makes every picture of the user guide (docs/images/*.png) with the program itself: each run
# starts zenkar-pro offscreen on its simulated bench, sets the window up by control names,
# lets it measure and saves the window or parts of it when it closes. One command remakes
# them all:
#
#     bash scripts/screenshots.sh
#
# The two long runs measure for about two minutes so that the graphs have history; all runs
# go side by side. CYCLES=N changes the length of the long ones; ONLY="name ..." makes only the
# runs named.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target zenkar-pro
program=$PWD/build/app/zenkar-pro
images=$PWD/docs/images
# 58 cycles end with cycle number 60 (they count from 3), a slow query with the temperature
# measured every fifth cycle, so the last frame in the log shows one.
cycles=${CYCLES:-58}
work=$(mktemp -d /tmp/zk_screenshots_XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$images"

pids=()
# run NAME SETTINGS-FILE-TEXT ARGS...: one program run in a folder of its own, in the background.
run() {
  local name=$1 settings=$2
  shift 2
  [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $name "* ]] || return 0
  mkdir -p "$work/$name"
  [ -z "$settings" ] || printf '%b' "$settings" >"$work/$name/zenkar-pro.ini"
  QT_QPA_PLATFORM=offscreen "$program" --base-dir "$work/$name" --headless "$@" \
    >"$work/$name/log.txt" 2>&1 &
  pids+=("$!:$name")
}
debug_allowed='[Zenkar settings]\r\nAllow debug=yes\r\n'

# The window at work: every curve of the graphs on, the temperature measured every fifth
# cycle, the rate of change observed.
run working "" --simulate-bypass --sim-speed 8 --cycles "$cycles" \
  --set RtIntegerEditTemperatureFrequency=5 --set CheckBoxRateOfChange \
  --set CheckBoxPumpVoltageShow --set CheckBoxCellTemperatureShow \
  --screenshot "$images/window.png" \
  --screenshot-part "Image1=$images/schematic.png" \
  --screenshot-part "MemoLog=$images/log.png" \
  --screenshot-part "RtGraph2DPumpCurrent=$images/graph-pump.png" \
  --screenshot-part "RtGraph2DSensorVoltage=$images/graph-sensor.png"

# Both graphs in elapsed seconds, showing only the last minute.
run only-last "" --simulate-bypass --sim-speed 8 --cycles "$cycles" \
  --set RadioButtonPumpTimeAxisSeconds --set CheckBoxPumpTimeAxisSlit \
  --set RadioButtonSensorTimeAxisSeconds --set CheckBoxSensorTimeAxisSlit \
  --screenshot-part "PanelGraph=$images/graphs-only-last.png"

# A titration program on the simulated cell with its default sample, thirty times faster than
# real time: two or three steps of 1 mV done when the window closes (fewer on a busy machine).
printf '%s\n' 'Setpoint(V);MinMinutes;MaxMinutes;RateLimit(mA/min);HoldMinutes;RateWindowMinutes' \
  '# steps of 1 mV' '0.001;5;60;0.02;3;3' '0.002;5;60;0.02;3;3' '0.003;5;60;0.02;3;3' \
  '0.004;5;60;0.02;3;3' >"$work/titration.txt"
run program "" --simulate-bypass --sim-time-scale 30 --sim-sample --program "$work/titration.txt" \
  --page Program --set CheckBoxRateOfChange --set RtIntegerEditRateOfChangeObserveTime=3 \
  --cycles 900 --screenshot "$images/window-program.png" \
  --screenshot-part "PageControl1=$images/page-program.png"

# Two isotherms with the furnace controller of the bench: the furnace heats from 600 ºC to the
# first temperature, 650 ºC, when the window closes.
printf '%s\n' \
  'Setpoint(V);MinMinutes;MaxMinutes;RateLimit(mA/min);HoldMinutes;RateWindowMinutes;Furnace(ºC)' \
  '# two isotherms, steps of 1 mV' '0.001;5;60;0.02;3;3;650' '0.002;5;60;0.02;3;3;' \
  '0.001;5;60;0.02;3;3;700' '0.002;5;60;0.02;3;3;' >"$work/isotherms.txt"
run program-heating "" --simulate-bypass --sim-furnace --sim-furnace-start 600 --sim-time-scale 30 \
  --sim-sample --program "$work/isotherms.txt" --page Program \
  --set RtIntegerEditTemperatureFrequency=5 --cycles 50 \
  --screenshot-part "PageControl1=$images/page-program-heating.png"
# The cell's constants (calibrated) and the sample on the "Program" page.
cell_sample='[Zenkar settings]\r\nCell gas volume (mL)=9.98234734827783\r\nCell leak (mol/s/bar)=4.00108883976785E-7\r\nSample name=La0.6Sr0.4FeO3\r\nSample mass (g)=1\r\nSample molar mass (g/mol)=200\r\n'
run cell-sample "$cell_sample" --simulate-bypass --cycles 1 --page Program \
  --screenshot-part "GroupBoxCellSettings=$images/cell-sample.png"

# The pages as they come up.
run page-operation "" --simulate-bypass --cycles 1 \
  --screenshot-part "PageControl1=$images/page-operation.png"
run page-graph "" --simulate-bypass --cycles 1 --page "Graph setting" \
  --screenshot-part "PageControl1=$images/page-graph-setting.png"
run page-save "" --simulate-bypass --cycles 1 --page "Save" \
  --screenshot-part "PageControl1=$images/page-save.png"
run page-debug "$debug_allowed" --simulate-bypass --cycles 1 --page "Debug" --set "Edit1=*IDN?" \
  --screenshot-part "PageControl1=$images/page-debug.png"

failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    echo "made: $name"
  else
    echo "FAILED: $name (its log follows)" >&2
    tail -n 40 "$work/$name/log.txt" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1

# shoot NAME ARGS...: a picture of a window of finished work, made by the program at once.
shoot() {
  local name=$1
  shift
  if QT_QPA_PLATFORM=offscreen "$program" --headless "$@" >"$work/$name.txt" 2>&1; then
    echo "made: $name"
  else
    echo "FAILED: $name (its output follows)" >&2
    cat "$work/$name.txt" >&2
    exit 1
  fi
}

# The working run looked at again once it has closed: its data files in a review window, with
# the extra curves and the rate of change over the range shown.
shoot review --open "$work/working/Userdata/Autosave" --set CheckBoxPumpVoltageShow \
  --set CheckBoxCellTemperatureShow --set CheckBoxRateOfChange --screenshot "$images/review.png"

# The isotherm window on three handmade summaries of one sample at 650, 700 and 750 ºC.
mkdir -p "$work/summaries"
python3 scripts/isotherm_summaries.py "$work/summaries"
shoot isotherms --open "$work"/summaries/*.txt --screenshot "$images/isotherms.png"
shoot thermodynamics --open "$work"/summaries/*.txt --page "Enthalpy and entropy" \
  --screenshot "$images/thermodynamics.png"
ls -l "$images"/*.png
