"""What the program has sent to its pseudo-terminal, read as the terminals of the tests read
it: shared by answering_terminal.py and model_terminal.py."""
import os
import select


def read_ready(fd, seconds):
    """The bytes that came within seconds: b"" when nothing came, None once the program has
    closed the terminal."""
    ready, _, _ = select.select([fd], [], [], seconds)
    if not ready:
        return b""
    try:
        data = os.read(fd, 65536)
    except OSError:
        return None
    return data or None
