// bench/insert.cpp: workloads of insert, the scans and key: +/ over 10 million INT atoms,
// >./ over 10 million FLOATs, +/\ over 10 million INTs, +/"1 of a 1000-by-10000 table,
// and key counting (#/.) over a million small integers. numpy uses int32 for Zu's INT.
#include "bench.h"

ZU_WORKLOADS{
    {"+/ int, 10M", "a =: ? 10000000 $ 1000000", "r =: +/ a",
     "import numpy as np\nrng = np.random.default_rng(11)\n"
     "a = rng.integers(0, 1000000, 10000000, dtype=np.int32)",
     "r = a.sum()"},
    {">./ float, 10M", "f =: 0.5 + ? 10000000 $ 1000000", "r =: >./ f",
     "import numpy as np\nrng = np.random.default_rng(12)\n"
     "f = 0.5 + rng.integers(0, 1000000, 10000000)",
     "r = f.max()"},
    {"+/\\ int, 10M", "a =: ? 10000000 $ 1000", "r =: +/\\ a",
     "import numpy as np\nrng = np.random.default_rng(13)\n"
     "a = rng.integers(0, 1000, 10000000, dtype=np.int32)",
     "r = np.cumsum(a)"},
    {"+/\"1 int table, 1000 by 10000", "t =: 1000 10000 $ ? 10000000 $ 1000", "r =: +/\"1 t",
     "import numpy as np\nrng = np.random.default_rng(14)\n"
     "t = rng.integers(0, 1000, (1000, 10000), dtype=np.int32)",
     "r = t.sum(axis=1)"},
    {"key count #/. of small ints, 1M", "k =: ? 1000000 $ 100", "r =: k #/. k",
     "import numpy as np\nrng = np.random.default_rng(15)\n"
     "k = rng.integers(0, 100, 1000000, dtype=np.int32)",
     "r = np.bincount(k)"},
};
