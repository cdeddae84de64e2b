#!/usr/bin/env node
// Measures candidate typefaces the way generate.js renders them, for choosing the faces of the five
// fonts: for each font role and candidate weight, the pixel size whose "H" has the wanted height,
// then the stem of "I" (box width and inked width of its middle row), the widths the display lays
// out by (LVGL rounds each advance to whole pixels), how far glyphs reach above and below the line
// box, and which listed code points the face lacks.
//
// Usage: node measure.js            (run `npm install` in this folder first)
'use strict';

const fs = require('fs');
const path = require('path');
const collect = require('lv_font_conv/lib/collect_font_data');
const freetype = require('lv_font_conv/lib/freetype');
const { FULL_GROUPS, DIGITS_GROUPS, expand } = require('./coverage');

const NOTO = '/usr/share/fonts/truetype/noto';
const ROBOTO = '/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF';
const OPEN_SANS = '/usr/share/fonts/truetype/open-sans';
const LATO = '/usr/share/fonts/truetype/lato';
const DEJAVU = '/usr/share/fonts/truetype/dejavu';

const FACES = [
  ['DejaVu Sans ExtraLight', `${DEJAVU}/DejaVuSans-ExtraLight.ttf`],
  ['DejaVu Sans Book', `${DEJAVU}/DejaVuSans.ttf`],
  ['DejaVu Sans Bold', `${DEJAVU}/DejaVuSans-Bold.ttf`],
  ['Noto Sans Light', `${NOTO}/NotoSans-Light.ttf`],
  ['Noto Sans Regular', `${NOTO}/NotoSans-Regular.ttf`],
  ['Noto Sans Medium', `${NOTO}/NotoSans-Medium.ttf`],
  ['Noto Sans SemiBold', `${NOTO}/NotoSans-SemiBold.ttf`],
  ['Noto Sans Bold', `${NOTO}/NotoSans-Bold.ttf`],
  ['Roboto Light', `${ROBOTO}/Roboto-Light.ttf`],
  ['Roboto Regular', `${ROBOTO}/Roboto-Regular.ttf`],
  ['Roboto Medium', `${ROBOTO}/Roboto-Medium.ttf`],
  ['Roboto Bold', `${ROBOTO}/Roboto-Bold.ttf`],
  ['Open Sans Light', `${OPEN_SANS}/OpenSans-Light.ttf`],
  ['Open Sans Regular', `${OPEN_SANS}/OpenSans-Regular.ttf`],
  ['Open Sans Semibold', `${OPEN_SANS}/OpenSans-Semibold.ttf`],
  ['Open Sans Bold', `${OPEN_SANS}/OpenSans-Bold.ttf`],
  ['Lato Light', `${LATO}/Lato-Light.ttf`],
  ['Lato Regular', `${LATO}/Lato-Regular.ttf`],
  ['Lato Medium', `${LATO}/Lato-Medium.ttf`],
  ['Lato Semibold', `${LATO}/Lato-Semibold.ttf`],
  ['Lato Bold', `${LATO}/Lato-Bold.ttf`],
];

// Wanted "I" stem and "H" height, line box, and the texts whose widths matter in each role.
const ROLES = [
  { name: 'fontLight31', stem: 2, cap: 17, line: 31, base: 7, texts: ['kWh', 'Total energy'] },
  { name: 'fontLight54', stem: 3, cap: 29, line: 54, base: 12, texts: ['Tap your card to start'] },
  { name: 'fontMedium31', stem: 3, cap: 17, line: 31, base: 7, texts: ['Choose your language'] },
  { name: 'fontBold32', stem: 4, cap: 17, line: 32, base: 7, texts: ['Stop charging'] },
  { name: 'fontBold44', stem: 5, cap: 26, line: 44, base: 9, texts: ['100 %'], digits: true },
];

const ALL_CODES = [].concat(...FULL_GROUPS.map(expand));
const DIGIT_CODES = [].concat(...DIGITS_GROUPS.map(expand));

// The listed code points the face has (the converter refuses to render any other).
async function present(file, bin, codes) {
  await freetype.init();
  const face = freetype.fontface_create(bin, 16);
  const found = codes.filter(c => freetype.glyph_exists(face, c));
  freetype.fontface_destroy(face);
  return found;
}

async function glyphs(file, size, wanted) {
  const bin = fs.readFileSync(file);
  const codes = await present(file, bin, wanted);
  const data = await collect({
    font: [{ source_path: file, source_bin: bin, ranges: codes.map(c => ({ range: [c, c, c] })) }],
    size, bpp: 4, no_compress: true, no_kerning: true, lcd: false, lcd_v: false,
  });
  return new Map(data.glyphs.map(g => [g.code, g]));
}

function textWidth(byCode, text) {
  let w = 0;
  for (const ch of text) {
    const g = byCode.get(ch.codePointAt(0));
    w += g ? Math.round(g.advanceWidth) : NaN;
  }
  return w;
}

// The stem of "I" in its middle row (some faces give the letter bars at top and bottom): the
// pixels it touches, and its ink (partly covered pixels count by their coverage).
function stem(g) {
  const row = g.pixels[Math.floor(g.pixels.length / 2)] || [];
  return { touched: row.filter(p => p > 0).length, ink: row.reduce((s, p) => s + p, 0) / 255 };
}

function hex(c) {
  return 'U+' + c.toString(16).toUpperCase().padStart(4, '0');
}

async function measure(face, file, role) {
  const probe = ['H'.codePointAt(0), 'I'.codePointAt(0)];
  const sizes = [];
  for (let size = Math.floor(role.cap * 1.1); size <= Math.ceil(role.cap * 1.7); size++) {
    const g = await glyphs(file, size, probe);
    if (g.get(0x48).bbox.height === role.cap) sizes.push(size);
  }
  const rows = [];
  for (const size of sizes) {
    const codes = role.digits ? DIGIT_CODES : ALL_CODES;
    const byCode = await glyphs(file, size, codes);
    const missing = codes.filter(c => !byCode.has(c));
    // Glyphs reaching out of the line box (above its top or below its bottom).
    const out = [];
    let top = 0, bottom = 0;
    for (const g of byCode.values()) {
      if (!g.bbox.height) continue;
      top = Math.max(top, g.bbox.y + g.bbox.height);
      bottom = Math.min(bottom, g.bbox.y);
      if (g.bbox.y + g.bbox.height > role.line - role.base || g.bbox.y < -role.base) out.push(hex(g.code));
    }
    const i = stem(byCode.get(0x49));
    rows.push({
      face, size, stem: i.touched, ink: i.ink.toFixed(1),
      widths: role.texts.map(t => textWidth(byCode, t)),
      above: top - (role.line - role.base), below: -bottom - role.base, out,
      missing: missing.map(hex),
    });
  }
  return rows;
}

(async () => {
  for (const role of ROLES) {
    console.log(`\n${role.name}: wanted stem ${role.stem}, "H" ${role.cap}; widths of ${role.texts.map(t => `"${t}"`).join(', ')}`);
    console.log('| face | px | "I" stem | "I" ink | ' + role.texts.map(t => `"${t}"`).join(' | ') +
                ' | over top / bottom | out of the line box | lacks |');
    console.log('|---|---|---|---|' + role.texts.map(() => '---|').join('') + '---|---|---|');
    for (const [face, file] of FACES) {
      if (!fs.existsSync(file)) { console.log(`| ${face} | (not installed) |`); continue; }
      const rows = await measure(face, file, role);
      if (!rows.length) console.log(`| ${face} | no size gives "H" ${role.cap} |`);
      for (const r of rows) {
        const lacks = r.missing.length > 6 ? `${r.missing.length} code points` : (r.missing.join(' ') || '-');
        const out = r.out.length > 4 ? `${r.out.length} glyphs` : (r.out.join(' ') || '-');
        console.log(`| ${r.face} | ${r.size} | ${r.stem} | ${r.ink} | ${r.widths.join(' | ')} | ` +
                    `${r.above} / ${r.below} | ${out} | ${lacks} |`);
      }
    }
  }
})().catch(err => { console.error(err.message || err); process.exit(1); });
