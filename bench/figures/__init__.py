"""The figures bench/run prints: one module per figure or group of figures, each with a
measure() that returns plain data and a report() that prints its rows."""
