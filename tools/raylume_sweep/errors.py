"""How a sweep ends early: a failure said in one line, or a signal."""


class Failure(Exception):
    """Ends the sweep with its message on standard error (one line a line of
    the message) and an exit code: 2 for a usage error, 1 otherwise."""

    def __init__(self, message, code=1):
        super().__init__(message)
        self.code = code


def usage_error(message):
    return Failure(message, 2)


class Interrupted(Exception):
    """SIGINT or SIGTERM asked the sweep to stop."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


class Stopped(Exception):
    """The sweep is stopping (another angle failed): start nothing more."""
