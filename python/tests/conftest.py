import os
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.dirname(__file__))


@pytest.fixture
def rng():
    return np.random.default_rng(20)


def random_picture(rng, shape, dtype, bits=None):
    """Random pixels of a format: whole bytes, words below 2**bits, finite floats."""
    dtype = np.dtype(dtype)
    if dtype == np.uint8:
        return rng.integers(0, 256, size=shape, dtype=np.uint8)
    if dtype == np.uint16:
        return rng.integers(0, 2 ** (bits or 16), size=shape, dtype=np.uint16)
    return (rng.random(shape) * 300.0 - 20.0).astype(dtype)
