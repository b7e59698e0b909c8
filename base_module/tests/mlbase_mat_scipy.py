"""SciPy side of the MAT file tests.

read <file>:  prints each variable as "name rows cols v..." (values column by column)
write <file>: writes the variables col (3 x 1), mat (2 x 3) and row (1 x 2)
"""
import sys

import numpy as np
import scipy.io

mode, path = sys.argv[1], sys.argv[2]
if mode == "read":
    data = scipy.io.loadmat(path)
    for name in sorted(k for k in data if not k.startswith("__")):
        a = np.atleast_2d(np.asarray(data[name], dtype=float))
        values = " ".join(repr(float(v)) for v in a.flatten(order="F"))
        print(name, a.shape[0], a.shape[1], values)
elif mode == "write":
    scipy.io.savemat(
        path,
        {
            "col": np.array([[1.5], [-2.0], [3e10]]),
            "mat": np.array([[1.0, 2.0, 3.0], [4.0, 5.0, 6.25]]),
            "row": np.array([[7.0, 8.0]]),
        },
        format="4",
    )
else:
    sys.exit(2)
