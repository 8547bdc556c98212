// bench/search.cpp: workloads of the search and sort verbs: x i. y through the hash table
// and through the direct table of small integers, nub with many repeats, grades of random
// and of small integers and of floats, and string search in a long text. numpy has no
// index-of; its usual form (a stable argsort, then searchsorted) stands in for it.
#include <string>
#include "bench.h"

namespace {

const char* const numpy_index_of =
    "def index_of(x, y):\n"
    "    s = np.argsort(x, kind='stable')\n"
    "    xs = x[s]\n"
    "    p = np.searchsorted(xs, y)\n"
    "    p[p == len(x)] = 0\n"
    "    return np.where(xs[p] == y, s[p], len(x))\n";

const std::string hash_setup = std::string(
    "import numpy as np\nrng = np.random.default_rng(11)\n"
    "x = rng.integers(0, 1000000000, 1000000, dtype=np.int32)\n"
    "y = np.concatenate((x[rng.integers(0, 1000000, 500000)],\n"
    "                    rng.integers(0, 1000000000, 500000, dtype=np.int32)))\n") + numpy_index_of;

const std::string direct_setup = std::string(
    "import numpy as np\nrng = np.random.default_rng(12)\n"
    "x = rng.integers(0, 1000000, 1000000, dtype=np.int32)\n"
    "y = rng.integers(0, 1000000, 1000000, dtype=np.int32)\n") + numpy_index_of;

}  // namespace

ZU_WORKLOADS{
    {"i. hash path, 1M in 1M",
     "x =: ? 1000000 $ 1000000000\ny =: ((? 500000 $ 1000000) { x) , ? 500000 $ 1000000000",
     "r =: x i. y", hash_setup.c_str(), "r = index_of(x, y)"},
    {"i. direct path, 1M in 1M", "x =: ? 1000000 $ 1000000\ny =: ? 1000000 $ 1000000",
     "r =: x i. y", direct_setup.c_str(), "r = index_of(x, y)"},
    {"~. 1M ints, 1000 distinct", "a =: ? 1000000 $ 1000",
     "r =: ~. a",
     "import numpy as np\nrng = np.random.default_rng(13)\n"
     "a = rng.integers(0, 1000, 1000000, dtype=np.int32)",
     "u, i = np.unique(a, return_index=True)\nr = a[np.sort(i)]"},
    {"/: 1M random ints", "a =: _1000000000 + ? 1000000 $ 2000000000",
     "r =: /: a",
     "import numpy as np\nrng = np.random.default_rng(14)\n"
     "a = rng.integers(-1000000000, 1000000000, 1000000, dtype=np.int32)",
     "r = np.argsort(a, kind='stable')"},
    {"/: 1M ints in 0..999999", "a =: ? 1000000 $ 1000000",
     "r =: /: a",
     "import numpy as np\nrng = np.random.default_rng(15)\n"
     "a = rng.integers(0, 1000000, 1000000, dtype=np.int32)",
     "r = np.argsort(a, kind='stable')"},
    {"/: 1M floats", "f =: (? 1000000 $ 1000000000) % 1000",
     "r =: /: f",
     "import numpy as np\nrng = np.random.default_rng(16)\n"
     "f = rng.integers(0, 1000000000, 1000000) / 1000",
     "r = np.argsort(f, kind='stable')"},
    {"E. 3 chars in 10M", "t =: (? 10000000 $ 26) { 'abcdefghijklmnopqrstuvwxyz'\np =: 'abc'",
     "r =: p E. t",
     "import numpy as np\nrng = np.random.default_rng(17)\n"
     "t = rng.integers(97, 123, 10000000, dtype=np.uint8)",
     "r = np.zeros(len(t), bool)\nr[:-2] = (t[:-2] == 97) & (t[1:-1] == 98) & (t[2:] == 99)"},
};
