// Writes the embedded icons of the UI components: an RGBA PNG of a simple
// glyph, printed as a base64 data URL to paste into a component's source.
//   node make_icon.mjs GLYPH SIZE [white]
//   GLYPH: more, back, cancel, ok, down, right, up; white draws it in white
import { deflateSync } from 'node:zlib';

// Glyphs in a 24-unit box: strokes from point to point and dots (x, y, r).
const GLYPHS = {
  more: { dots: [[5, 12, 2], [12, 12, 2], [19, 12, 2]] },
  back: { strokes: [[[15, 4], [7, 12]], [[7, 12], [15, 20]]] },
  cancel: { strokes: [[[6, 6], [18, 18]], [[18, 6], [6, 18]]] },
  ok: { strokes: [[[4, 12], [10, 18]], [[10, 18], [20, 6]]] },
  down: { strokes: [[[5, 9], [12, 16]], [[12, 16], [19, 9]]] },
  right: { strokes: [[[9, 5], [16, 12]], [[16, 12], [9, 19]]] },
  up: { strokes: [[[5, 15], [12, 8]], [[12, 8], [19, 15]]] },
};
const COLOURS = { dark: [0x18, 0x24, 0x31, 0xff], white: [0xff, 0xff, 0xff, 0xff] };
const STROKE = 1.25;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});

export function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function distanceToSegment(px, py, [[ax, ay], [bx, by]]) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

export function makeIcon(glyph, size, colour = 'dark') {
  const shape = GLYPHS[glyph];
  if (!shape || !Number.isInteger(size) || size < 1 || !COLOURS[colour]) {
    throw new Error(`no icon ${glyph} of size ${size} in ${colour}`);
  }
  const row = 1 + 4 * size;
  const pixels = Buffer.alloc(row * size);
  for (let y = 0; y < size; y++) {
    pixels[y * row] = 0;  // filter: none
    for (let x = 0; x < size; x++) {
      const ux = ((x + 0.5) * 24) / size;
      const uy = ((y + 0.5) * 24) / size;
      const inside = (shape.strokes ?? []).some((segment) => distanceToSegment(ux, uy, segment) <= STROKE)
        || (shape.dots ?? []).some(([cx, cy, r]) => Math.hypot(ux - cx, uy - cy) <= r);
      if (inside) {
        Buffer.from(COLOURS[colour]).copy(pixels, y * row + 1 + 4 * x);
      }
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bit depth
  header[9] = 6;  // colour type: RGBA
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(pixels, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${png.toString('base64')}`;
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').pop())) {
  const [glyph, size, colour] = process.argv.slice(2);
  try {
    console.log(makeIcon(glyph, Number(size), colour));
  } catch (error) {
    console.error(`make_icon: ${error.message}`);
    process.exit(2);
  }
}
