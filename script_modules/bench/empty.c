/* A library that registers nothing: the peer of a module shell. */
