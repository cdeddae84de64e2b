#!/usr/bin/env node
// Generates the project's bitmap fonts (LVGL text-format, 4 bpp, plain bitmaps, no kerning) from the
// Lato typeface with lv_font_conv's glyph renderer, and writes them as C sources under lvgl/fonts.
//
// lv_font_conv refuses code points the typeface lacks, so U+0000 and U+000D are added here as empty
// glyphs. Line metrics are set to fixed values rather than the typeface's own so that layouts do not
// depend on the typeface.
//
// Usage: node generate.js [repository root]   (run `npm install` in this folder first)
'use strict';

const fs = require('fs');
const path = require('path');
const collect = require('lv_font_conv/lib/collect_font_data');

const { FULL_GROUPS, DIGITS_GROUPS, expand } = require('./coverage');

const ROOT = path.resolve(process.argv[2] || path.join(__dirname, '..', '..'));
const FONT_DIR = process.env.LATO_DIR || '/usr/share/fonts/truetype/lato';
const face = weight => ({ weight, file: path.join(FONT_DIR, `Lato-${weight}.ttf`) });
const BPP = 4;

// Weight and pixel size per font: the ones whose "H" height and "I" stem match the wanted metrics
// (measure.js; tools/fonts/README.md has the figures). fontBold44 takes Semibold because Lato Bold's
// stem is a pixel too heavy at that size.
const FONTS = [
  { name: 'fontLight31', ...face('Light'), size: 23, groups: FULL_GROUPS, line_height: 31, base_line: 7, ul_pos: -1 },
  { name: 'fontLight54', ...face('Light'), size: 42, groups: FULL_GROUPS, line_height: 54, base_line: 12, ul_pos: -2 },
  { name: 'fontMedium31', ...face('Medium'), size: 23, groups: FULL_GROUPS, line_height: 31, base_line: 7, ul_pos: -1 },
  { name: 'fontBold32', ...face('Bold'), size: 23, groups: FULL_GROUPS, line_height: 32, base_line: 7, ul_pos: -1 },
  { name: 'fontBold44', ...face('Semibold'), size: 36, groups: DIGITS_GROUPS, line_height: 44, base_line: 9, ul_pos: -2 },
];

function lvRanges(codes) {
  return codes.map(c => ({ range: [c, c, c] }));
}

async function render(spec) {
  const wanted = [].concat(...spec.groups.map(expand));
  const fonts = [{ source_path: spec.file, source_bin: fs.readFileSync(spec.file), ranges: lvRanges(wanted) }];
  const data = await collect({
    font: fonts, size: spec.size, bpp: BPP, no_compress: true, no_kerning: true, lcd: false, lcd_v: false,
  });
  const byCode = new Map(data.glyphs.map(g => [g.code, g]));
  const missing = wanted.filter(c => !byCode.has(c));
  if (missing.length) throw new Error(`${spec.name}: typeface lacks ${missing.map(c => 'U+' + c.toString(16)).join(', ')}`);
  return byCode;
}

function packBitmap(g) {
  // Rows follow each other without padding; two pixels per byte, the first in the high nibble.
  const out = [];
  let acc = 0, n = 0;
  for (const row of g.pixels) {
    for (const p of row) {
      acc = (acc << BPP) | (p >>> (8 - BPP));
      n += BPP;
      if (n === 8) { out.push(acc); acc = 0; n = 0; }
    }
  }
  if (n) out.push(acc << (8 - n));
  return out;
}

function hexLines(bytes, indent) {
  const lines = [];
  for (let i = 0; i < bytes.length; i += 16) {
    lines.push(indent + bytes.slice(i, i + 16).map(b => '0x' + b.toString(16).padStart(2, '0')).join(', ') + ',');
  }
  return lines.join('\n');
}

function cName(code) {
  if (code === 0) return 'NUL';
  if (code === 0x0D) return 'CR';
  const s = String.fromCodePoint(code);
  if (code >= 0x300 && code <= 0x36F) return 'combining';
  if (s === '*' || s === '/' || s === '\\') return JSON.stringify(s).replace(/\*/g, 'asterisk').replace(/\//g, 'slash');
  return JSON.stringify(s);
}

function emit(spec, byCode) {
  const space = byCode.get(0x20);
  // Glyph list in glyph id order: 1 = U+0000, 2 = U+000D, then every group in order.
  const entries = [
    { code: 0x00, adv: 0, empty: true },
    { code: 0x0D, adv: space.advanceWidth, empty: true },
  ];
  const groups = [{ codes: [0x00, 0x0D], contiguous: false }];
  for (const grp of spec.groups) {
    const codes = expand(grp);
    groups.push({ codes, contiguous: codes[codes.length - 1] - codes[0] + 1 === codes.length });
    for (const c of codes) entries.push({ code: c, glyph: byCode.get(c) });
  }

  const bitmap = [];
  const dscLines = ['    {.bitmap_index = 0, .adv_w = 0, .box_w = 0, .box_h = 0, .ofs_x = 0, .ofs_y = 0} /* id = 0 reserved */'];
  const bitmapParts = [];
  for (const e of entries) {
    const hex = 'U+' + e.code.toString(16).toUpperCase().padStart(4, '0');
    if (e.empty) {
      dscLines.push(`    {.bitmap_index = ${bitmap.length}, .adv_w = ${Math.round(e.adv * 16)}, .box_w = 0, .box_h = 0, .ofs_x = 0, .ofs_y = 0} /* ${hex} */`);
      continue;
    }
    const g = e.glyph;
    const bytes = packBitmap(g);
    const index = bitmap.length;
    if (index >= (1 << 20)) throw new Error(`${spec.name}: bitmap too large`);
    bitmap.push(...bytes);
    if (bytes.length) bitmapParts.push(`    /* ${hex} ${cName(e.code)} */\n` + hexLines(bytes, '    '));
    const adv = Math.round(g.advanceWidth * 16);
    if (adv > 4095 || g.bbox.width > 255 || g.bbox.height > 255) throw new Error(`${spec.name}: glyph ${hex} too large`);
    dscLines.push(`    {.bitmap_index = ${index}, .adv_w = ${adv}, .box_w = ${g.bbox.width}, .box_h = ${g.bbox.height}, ` +
                  `.ofs_x = ${g.bbox.x}, .ofs_y = ${g.bbox.y}} /* ${hex} */`);
  }

  const lists = [];
  const cmaps = [];
  let glyphId = 1;
  groups.forEach((grp, i) => {
    const start = grp.codes[0];
    const len = grp.codes[grp.codes.length - 1] - start + 1;
    if (len > 0xFFFF) throw new Error('range too long');
    if (grp.contiguous) {
      cmaps.push(`    {\n        .range_start = ${start}, .range_length = ${len}, .glyph_id_start = ${glyphId},\n` +
                 `        .unicode_list = NULL, .glyph_id_ofs_list = NULL, .list_length = 0, .type = LV_FONT_FMT_TXT_CMAP_FORMAT0_TINY\n    }`);
    } else {
      const ofs = grp.codes.map(c => '0x' + (c - start).toString(16));
      const lines = [];
      for (let k = 0; k < ofs.length; k += 12) lines.push('    ' + ofs.slice(k, k + 12).join(', ') + ',');
      lists.push(`static const uint16_t unicode_list_${i}[] = {\n${lines.join('\n')}\n};`);
      cmaps.push(`    {\n        .range_start = ${start}, .range_length = ${len}, .glyph_id_start = ${glyphId},\n` +
                 `        .unicode_list = unicode_list_${i}, .glyph_id_ofs_list = NULL, .list_length = ${grp.codes.length}, ` +
                 `.type = LV_FONT_FMT_TXT_CMAP_SPARSE_TINY\n    }`);
    }
    glyphId += grp.codes.length;
  });

  const glyphCount = entries.length;
  const guard = spec.name.toUpperCase();
  return `/*******************************************************************************
 * ${spec.name}: ${glyphCount} glyphs, ${BPP} bpp, Lato ${spec.weight} at ${spec.size} px
 * line height ${spec.line_height}, base line ${spec.base_line}, underline position ${spec.ul_pos}
 * Generated by tools/fonts/generate.js; do not edit.
 ******************************************************************************/

#include "lvgl.h"

#ifndef ${guard}
#define ${guard} 1
#endif

#if ${guard}

/*Glyph bitmaps: ${BPP} bpp, rows packed without padding*/
static const uint8_t glyph_bitmap[] = {
${bitmapParts.join('\n\n')}
};

/*Glyph descriptors: advance width in 1/16 px, bounding box, offsets from the base line*/
static const lv_font_fmt_txt_glyph_dsc_t glyph_dsc[] = {
${dscLines.join(',\n')}
};

/*Character maps*/
${lists.join('\n\n')}

static const lv_font_fmt_txt_cmap_t cmaps[] = {
${cmaps.join(',\n')}
};

static const lv_font_fmt_txt_dsc_t font_dsc = {
    .glyph_bitmap = glyph_bitmap,
    .glyph_dsc = glyph_dsc,
    .cmaps = cmaps,
    .kern_dsc = NULL,
    .kern_scale = 0,
    .cmap_num = ${cmaps.length},
    .bpp = ${BPP},
    .kern_classes = 0,
    .bitmap_format = 0,
};

const lv_font_t ${spec.name} = {
    .get_glyph_dsc = lv_font_get_glyph_dsc_fmt_txt,
    .get_glyph_bitmap = lv_font_get_bitmap_fmt_txt,
    .line_height = ${spec.line_height},
    .base_line = ${spec.base_line},
    .subpx = LV_FONT_SUBPX_NONE,
    .underline_position = ${spec.ul_pos},
    .underline_thickness = 1,
    .dsc = &font_dsc,
    .fallback = NULL,
    .user_data = NULL,
};

#endif /*${guard}*/
`;
}

(async () => {
  for (const spec of FONTS) {
    const byCode = await render(spec);
    const rel = `lvgl/fonts/${spec.name}.c`;
    fs.writeFileSync(path.join(ROOT, rel), emit(spec, byCode));
    console.log(`wrote ${rel}`);
  }
})().catch(err => { console.error(err.message || err); process.exit(1); });
