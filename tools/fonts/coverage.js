// The code points of the project's fonts, shared by the generator and the measuring script.
'use strict';

// Character map groups, in order. Each group becomes one character map; a group that is one
// contiguous range is a range map, anything else a sparse list.
const SINGLES = [
  [0x192], [0x1A0, 0x1A1], [0x1AF, 0x1B0], [0x1EA, 0x1ED], [0x1F0], [0x1FA, 0x1FF], [0x218, 0x21B],
  [0x237], [0x259], [0x2BC], [0x2C6, 0x2C7], [0x2C9], [0x2D8, 0x2DD], [0x2F3], [0x300, 0x304],
  [0x306, 0x30C], [0x30F], [0x312], [0x323], [0x326, 0x328], [0x384, 0x38A], [0x38C],
];
const FULL_GROUPS = [
  [[0x20, 0x7E]],
  [[0xA0, 0x17F]],
  SINGLES,
  [[0x38E, 0x3A1]],
  [[0x3A3, 0x3CE]],
  [[0x3D1, 0x3D2], [0x3D6], [0x400]],
];
const DIGITS_GROUPS = [
  [[0x20, 0x7E]],
  [[0xA0, 0xFF]],
];

function expand(ranges) {
  const codes = [];
  for (const r of ranges) {
    const end = r.length > 1 ? r[1] : r[0];
    for (let c = r[0]; c <= end; c++) codes.push(c);
  }
  return codes;
}

module.exports = { FULL_GROUPS, DIGITS_GROUPS, expand };
