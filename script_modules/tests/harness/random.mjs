// Seeded random inputs for the bad-input tests. The seed comes from
// MIVO_TEST_SEED or is picked at random; the test prints it so a failure can
// be replayed.
export function seedFromEnvironment() {
  const given = process.env.MIVO_TEST_SEED;
  return given !== undefined ? Number(given) >>> 0 : (Math.random() * 0x100000000) >>> 0;
}

// mulberry32: small, fast and good enough to pick test inputs.
export function makeRandom(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6D2B79F5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 0x100000000;
  };
  const random = {
    next,
    int(low, high) {
      return low + Math.floor(next() * (high - low + 1));
    },
    pick(items) {
      return items[Math.floor(next() * items.length)];
    },
    chance(probability) {
      return next() < probability;
    },
    string(alphabet, maxLength) {
      let text = '';
      const length = random.int(0, maxLength);
      for (let i = 0; i < length; i++) {
        text += alphabet[Math.floor(next() * alphabet.length)];
      }
      return text;
    },
  };
  return random;
}
