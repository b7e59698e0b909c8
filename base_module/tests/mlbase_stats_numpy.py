# Reference statistics of a dataset file written by mlbase_stats_test:
# one line per item, the inputs then the class label. Prints one line per
# quantity: its name and its values (matrices row by row).
import sys

import numpy as np

rows = np.loadtxt(sys.argv[1], ndmin=2)
x, labels = rows[:, :-1], rows[:, -1]
out = {}
out["mean"] = x.mean(axis=0)
out["variance"] = x.var(axis=0, ddof=1)
out["stddev"] = x.std(axis=0, ddof=1)
out["covariance"] = np.cov(x, rowvar=False, bias=True)
out["autocorrelation"] = x.T @ x / len(x)
mu = x.mean(axis=0)
sw = np.zeros((x.shape[1], x.shape[1]))
sb = np.zeros_like(sw)
for c in dict.fromkeys(labels):
    xc = x[labels == c]
    mc = xc.mean(axis=0)
    sw += (xc - mc).T @ (xc - mc)
    sb += np.outer(mc - mu, mc - mu)
    if c == 1:
        out["class1_mean"] = mc
        out["class1_variance"] = xc.var(axis=0)
        out["class1_covariance"] = np.cov(xc, rowvar=False, bias=True)
out["sw"] = sw
out["sb"] = sb
for name, v in out.items():
    print(name, " ".join(repr(float(e)) for e in np.ravel(v)))
