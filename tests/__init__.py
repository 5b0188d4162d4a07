# Makes tests/ a package, so that python3 -m unittest run from the top of the
# tree finds the end-to-end tests in tests/e2e.
