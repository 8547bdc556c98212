// bench/base.cpp: workloads of base and the matrix product: #. of a million 16-bit rows
// of booleans (the packed path), 10 #. of a million rows of decimal digits (a product
// with one column of place values), and a 300-by-300 FLOAT matrix product.
#include "bench.h"

ZU_WORKLOADS{
    {"#. 1M by 16 booleans", "b =: 1 = ? 1000000 16 $ 2",
     "r =: #. b",
     "import numpy as np\n"
     "b = np.random.default_rng(21).integers(0, 2, (1000000, 16), dtype=np.uint8).astype(bool)",
     "r = np.packbits(b, axis=1).view('>u2').ravel()"},
    {"10 #. 1M by 9 digits", "d =: ? 1000000 9 $ 10",
     "r =: 10 #. d",
     "import numpy as np\n"
     "d = np.random.default_rng(22).integers(0, 10, (1000000, 9), dtype=np.int32)\n"
     "w = 10 ** np.arange(8, -1, -1, dtype=np.int32)",
     "r = d @ w"},
    {"+/ . * 300 by 300 floats", "x =: 0.001 * ? 300 300 $ 1000\ny =: 0.001 * ? 300 300 $ 1000",
     "r =: x +/ . * y",
     "import numpy as np\nrng = np.random.default_rng(23)\n"
     "x = rng.integers(0, 1000, (300, 300)) * 0.001\ny = rng.integers(0, 1000, (300, 300)) * 0.001",
     "r = x @ y"},
};
