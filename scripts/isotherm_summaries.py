#!/usr/bin/env python3
"""Writes three program summaries of a sample measured at 650, 700 and 750 ºC, four steps each,
as the program writes them (";" fields, Windows-1252, CR LF), for the pictures of the isotherm
window. The sample: 1 g of molar mass 200 g/mol whose oxygen has a partial molar enthalpy of
about -150 kJ/mol and entropy of about -70 J/(mol K), both changing a little with δ, measured
with a little scatter.

    python3 scripts/isotherm_summaries.py FOLDER
"""
import math
import sys

R = 8.314462618
F = 96485.33212
P_REF = 0.2095
FORMULA_UNITS_UMOL = 1.0 / 200 * 1e6

HEADER = ("Step;Setpoint(V);Start;End;Duration(s);EndReason;Charge(C);Oxygen(umol);"
          "OxygenAboveFinal(umol);FinalCurrent(A);FinalRate(mA/min);MeanSensor(V);"
          "MeanTemperature(ºC);pO2(bar);log10pO2;GasOxygen(umol);LeakOxygen(umol);"
          "SampleOxygen(umol);Delta")


def dh_kj(delta):
    return -150 - 100 * (delta - 0.025)


def ds_j(delta):
    return -70 + 400 * (delta - 0.025)


def log10_po2(delta, t):
    return 2 * (dh_kj(delta) * 1000 / t - ds_j(delta)) / (R * math.log(10))


def day(hour):
    return f"2026-12-{10 + hour // 24:02d}"


def summary(celsius, deltas, scatter, hour):
    lines = [HEADER]
    previous = 0.005  # δ at the start
    t = celsius + 273.15
    for i, (delta, noise) in enumerate(zip(deltas, scatter)):
        lg = log10_po2(delta, t) + noise
        po2 = 10 ** lg
        setpoint = R * t / (4 * F) * math.log(P_REF / po2)
        sample = (delta - previous) / 2 * FORMULA_UNITS_UMOL
        previous = delta
        gas, leak = 0.004 * (i + 1), 0.35 + 0.05 * i
        oxygen = sample + gas + leak
        start = f"{day(hour)} {hour % 24:02d}"
        fields = [
            str(i + 1), f"{setpoint:.6f}", f"{start}:00:00", f"{start}:52:00", "3120",
            "equilibrium", f"{oxygen * 4 * F * 1e-6:.6f}", f"{oxygen:.4f}", f"{sample + gas:.4f}",
            f"{leak * 4 * F * 1e-6 / 3120:.3E}", "-0.0008", f"{setpoint:.6f}",
            f"{celsius + 0.1 * (i % 3) - 0.1:.2f}", f"{po2:.6E}", f"{lg:.6f}", f"{gas:.4f}",
            f"{leak:.4f}", f"{sample:.4f}", f"{delta:.6f}"
        ]
        lines.append(";".join(fields))
        hour += 1
    return "\r\n".join(lines) + "\r\n"


def main():
    folder = sys.argv[1]
    runs = [(650, [0.008, 0.018, 0.029, 0.041], [0.012, -0.008, 0.010, -0.006], 2),
            (700, [0.011, 0.021, 0.031, 0.042], [-0.010, 0.006, -0.012, 0.008], 26),
            (750, [0.012, 0.022, 0.033, 0.045], [0.007, -0.011, 0.009, -0.005], 50)]
    for celsius, deltas, scatter, hour in runs:
        name = f"{folder}/{day(hour)}_{hour % 24:02d}_00.txt"
        with open(name, "wb") as f:
            f.write(summary(celsius, deltas, scatter, hour).encode("cp1252"))


if __name__ == "__main__":
    main()
