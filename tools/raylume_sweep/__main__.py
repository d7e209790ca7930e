"""`python3 -m raylume_sweep ...`, or `python3 tools/raylume_sweep ...` from
the source tree."""

import os
import sys

if __package__ in (None, ""):
    # Run as a folder: the package is importable from the folder above it.
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from raylume_sweep.main import main  # noqa: E402

sys.exit(main())
