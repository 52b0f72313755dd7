"""pytest's hooks for the end-to-end tests (what the tests share is in helpers.py)."""

import pytest


def pytest_sessionfinish(session, exitstatus):
    """A run in which every test was skipped ends with the code of a run that found
    nothing to do, so that CTest shows it skipped rather than passed."""
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    stats = reporter.stats if reporter is not None else {}
    if exitstatus == pytest.ExitCode.OK and stats.get("skipped") and not stats.get("passed"):
        session.exitstatus = pytest.ExitCode.NO_TESTS_COLLECTED
