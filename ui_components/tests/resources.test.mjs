// Resource objects and embedded icons, read from the sources: each
// resource's type matches its name's prefix, each module uses every name
// listed for it, and each icon is a well-formed RGBA PNG of its size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { COMPONENT_MODULES, WRITTEN, sourceText } from './harness.mjs';
import { crc32 } from '../tools/make_icon.mjs';

const LOOK = [
  'sys.color.mivo_id_color_click_effect', 'sys.color.mivo_id_color_hover', 'sys.color.mivo_id_color_titlebar_icon_pressed',
  'sys.color.mivo_id_color_focused_outline', 'sys.float.mivo_id_corner_radius_clicked',
];
const TITLE_BAR = [
  'sys.color.mivo_id_color_titlebar_icon', 'sys.color.mivo_id_color_text_primary',
  'sys.float.mivo_id_default_padding_start', 'sys.float.mivo_id_default_padding_end',
  'sys.float.mivo_id_text_size_headline8', 'sys.color.mivo_id_color_titlebar_text',
  'sys.float.mivo_id_text_paragraph_margin_xs', 'sys.float.mivo_id_text_paragraph_margin_m',
  'sys.color.mivo_id_color_background',
];
const SUBTITLE = ['sys.float.mivo_id_text_size_over_line', 'sys.color.mivo_id_color_titlebar_subtitle_text'];

// module -> [resource names it must use, icons as [name, size]].
const EXPECTED = {
  'lumoui.advanced.ComposeTitleBar': [[...LOOK, ...TITLE_BAR, ...SUBTITLE, 'sys.media.mivo_ic_back'],
    [['PUBLIC_MORE', 192], ['PUBLIC_BACK', 192]]],
  'lumoui.advanced.EditableTitleBar': [[...LOOK, ...TITLE_BAR, 'sys.float.mivo_id_elements_margin_vertical_l'],
    [['PUBLIC_BACK', 192], ['PUBLIC_CANCEL', 192], ['PUBLIC_OK', 192]]],
  'lumoui.advanced.SelectTitleBar': [[...LOOK, ...TITLE_BAR, ...SUBTITLE, 'sys.float.mivo_id_text_size_headline7',
    'sys.float.mivo_id_elements_margin_horizontal_l', 'sys.color.mivo_id_color_emphasize',
    'sys.float.mivo_id_max_padding_start'], [['PUBLIC_BACK', 192], ['PUBLIC_MORE', 192]]],
  'lumoui.advanced.TabTitleBar': [[...LOOK, 'sys.float.mivo_id_text_size_headline7',
    'sys.float.mivo_id_text_size_headline9', 'sys.color.mivo_id_color_titlebar_text',
    'sys.color.mivo_id_color_titlebar_text_off', 'sys.float.mivo_id_max_padding_end'], [['PUBLIC_MORE', 192]]],
  'lumoui.advanced.SubHeader': [[...LOOK, 'sys.media.mivo_ic_public_arrow_right', 'sys.float.mivo_id_text_size_sub_title1',
    'sys.float.mivo_id_text_size_sub_title3', 'sys.float.mivo_id_text_size_body2', 'sys.float.mivo_id_text_size_button2',
    'sys.color.mivo_id_color_text_primary', 'sys.color.mivo_id_color_text_secondary',
    'sys.color.mivo_id_color_text_primary_activated', 'sys.color.mivo_id_color_primary',
    'sys.color.mivo_id_color_tertiary', 'sys.color.mivo_id_color_sub_background_transparent',
    'sys.float.mivo_id_max_padding_start', 'sys.float.mivo_id_max_padding_end',
    'sys.float.mivo_id_default_padding_start', 'sys.float.mivo_id_default_padding_end'], []],
  'lumoui.advanced.SegmentButton': [['sys.color.mivo_id_color_text_secondary', 'sys.color.mivo_id_color_text_primary',
    'sys.color.mivo_id_color_foreground_contrary', 'sys.float.mivo_id_text_size_body2',
    'sys.color.mivo_id_color_button_normal', 'sys.color.mivo_id_color_emphasize',
    'sys.color.mivo_id_color_focused_outline', 'sys.color.mivo_id_color_hover', 'sys.color.mivo_id_color_click_effect'], []],
  'lumoui.advanced.Counter': [['sys.media.mivo_ic_public_add', 'sys.media.mivo_ic_public_minus',
    'sys.media.mivo_ic_public_arrow_up', 'sys.media.mivo_ic_public_arrow_down', 'sys.color.mivo_id_color_button_normal',
    'sys.color.mivo_id_color_primary', 'sys.color.mivo_id_color_focused_outline', 'sys.color.mivo_id_color_text_primary',
    'sys.color.mivo_id_color_component_normal', 'sys.float.mivo_id_text_size_body1', 'sys.float.mivo_id_text_size_body2',
    'sys.float.mivo_id_default_padding_start', 'sys.float.mivo_id_default_padding_end'], []],
  'lumoui.advanced.ProgressButton': [['sys.color.mivo_id_color_foreground_contrary',
    'sys.float.mivo_id_text_size_button3', 'sys.color.mivo_id_color_text_primary'], []],
  'lumoui.advanced.ToolBar': [['sys.color.mivo_id_color_toolbar_bg', 'sys.color.mivo_id_color_toolbar_text',
    'sys.color.mivo_id_color_toolbar_text_actived', 'sys.color.mivo_id_color_toolbar_icon',
    'sys.float.mivo_id_text_size_caption', 'sys.color.mivo_id_color_text_primary_activated',
    'sys.color.mivo_id_color_primary', 'sys.color.mivo_id_color_hover', 'sys.color.mivo_id_color_click_effect',
    'sys.float.mivo_id_corner_radius_clicked'], [['PUBLIC_MORE', 96]]],
  'data.cloudExtension': [[], []],
  'lumoui.advanced.SelectionMenu': [['sys.media.mivo_ic_public_cut', 'sys.media.mivo_ic_public_copy',
    'sys.media.mivo_ic_public_paste', 'sys.media.mivo_ic_public_select_all', 'sys.media.mivo_ic_public_share',
    'sys.media.mivo_ic_public_translate_c2e', 'sys.media.mivo_ic_public_search_filled', 'sys.media.mivo_ic_public_arrow_down',
    'sys.color.mivo_id_color_primary', 'sys.color.mivo_id_color_dialog_bg', 'sys.float.mivo_id_corner_radius_default_m',
    'sys.float.mivo_id_corner_radius_card'], []],
  'lumoui.advanced.gridobjectsortcomponent': [['sys.string.mivo_grid_edit_title_edit',
    'sys.string.mivo_grid_edit_title_chanel', 'sys.string.mivo_grid_edit_subtitle_sort',
    'sys.string.mivo_grid_edit_subtitle_add', 'sys.media.mivo_ic_public_edit', 'sys.media.mivo_ic_public_add',
    'sys.media.mivo_ic_public_add_norm_filled', 'sys.media.mivo_ic_public_remove_filled'], []],
  'lumoui.advanced.ComposeListItem': [[], []],
  'lumoui.advanced.Popup': [['sys.media.mivo_ic_public_cancel', 'sys.float.mivo_id_text_size_sub_title2',
    'sys.float.mivo_id_text_size_body2', 'sys.float.mivo_id_text_size_button2', 'sys.float.mivo_id_corner_radius_default_s',
    'sys.color.mivo_id_color_text_primary', 'sys.color.mivo_id_color_text_secondary',
    'sys.color.mivo_id_color_text_primary_activated', 'sys.color.mivo_id_color_secondary', 'sys.color.mivo_id_color_hover',
    'sys.color.mivo_id_color_background_transparent'], []],
  'lumoui.advanced.Filter': [[], [['ARROW_DOWN', 192], ['ARROW_UP', 192]]],
  'lumoui.advanced.SplitLayout': [['sys.float.mivo_id_text_size_headline7', 'sys.float.mivo_id_text_size_body2',
    'sys.float.mivo_id_text_size_caption', 'sys.color.mivo_id_color_text_primary', 'sys.color.mivo_id_color_text_secondary',
    'sys.float.mivo_id_max_padding_start', 'sys.float.mivo_id_max_padding_end'], []],
  'lumoui.advanced.ExceptionPrompt': [['sys.media.mivo_ic_public_fail', 'sys.media.mivo_ic_public_arrow_right',
    'sys.color.mivo_id_color_warning', 'sys.color.mivo_id_color_text_secondary', 'sys.color.mivo_id_color_tertiary',
    'sys.color.mivo_id_color_click_effect', 'sys.color.mivo_id_color_sub_background_transparent',
    'sys.float.mivo_id_text_size_body1', 'sys.float.mivo_id_text_size_body2', 'sys.float.mivo_id_text_paragraph_margin_s',
    'sys.float.mivo_id_corner_radius_subtab', 'sys.float.mivo_id_elements_margin_vertical_l',
    'sys.float.mivo_id_card_margin_start', 'sys.float.mivo_id_card_margin_end', 'sys.float.mivo_id_dialog_margin_end',
    'sys.float.mivo_id_notification_margin_start', 'sys.float.mivo_id_default_padding_start',
    'sys.float.mivo_id_default_padding_end', 'sys.float.mivo_id_max_padding_start', 'sys.float.mivo_id_max_padding_end'], []],
  'lumoui.advanced.SwipeRefresher': [['sys.color.mivo_id_color_text_secondary', 'sys.float.mivo_id_text_size_body2'], []],
  'lumoui.advanced.TreeView': [[], [['ARROW_DOWN', 24], ['ARROW_RIGHT', 24], ['ARROW_DOWN_WITHE', 96],
    ['ARROW_RIGHT_WITHE', 96]]],
};

const TYPES = { 'sys.color.': 10001, 'sys.float.': 10002, 'sys.string.': 10003, 'sys.media.': 20000 };
const RESOURCE = /\{ id: (-?\d+), type: (\d+), params: \['([^']*)'\], bundleName: '', moduleName: '' \}/g;
const ICON = /const (\w+) = '(data:image\/png;base64,[A-Za-z0-9+/=]+)'/g;

const written = COMPONENT_MODULES.filter(({ name }) => WRITTEN.has(name));

test('every resource object has the type of its name\'s prefix', () => {
  for (const { name } of written) {
    const source = sourceText(name);
    const found = [...source.matchAll(RESOURCE)];
    assert.ok(found.length > 0 || EXPECTED[name][0].length === 0, `${name} has no resource objects`);
    for (const [, id, type, resource] of found) {
      const prefix = Object.keys(TYPES).find((start) => resource.startsWith(start));
      assert.ok(prefix, `${name}: ${resource} has no known prefix`);
      assert.equal(Number(type), TYPES[prefix], `${name}: ${resource}`);
      assert.equal(Number(id), -1, `${name}: ${resource}`);
    }
    // Each "sys." name the source mentions is in a resource object.
    const named = new Set(found.map((match) => match[3]));
    for (const [mention] of source.matchAll(/sys\.(color|float|string|media)\.\w+/g)) {
      assert.ok(named.has(mention), `${name}: ${mention} outside a resource object`);
    }
  }
});

test('every module uses each resource listed for it', () => {
  for (const { name } of written) {
    const used = new Set([...sourceText(name).matchAll(RESOURCE)].map((match) => match[3]));
    const missing = EXPECTED[name][0].filter((resource) => !used.has(resource));
    assert.deepEqual(missing, [], name);
  }
});

function decodePng(url) {
  const png = Buffer.from(url.slice('data:image/png;base64,'.length), 'base64');
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    assert.equal(png.readUInt32BE(at + 8 + length), crc32(png.subarray(at + 4, at + 8 + length)), `${type} CRC`);
    chunks.push({ type, data });
    at += 12 + length;
  }
  assert.equal(chunks[0].type, 'IHDR');
  assert.equal(chunks[chunks.length - 1].type, 'IEND');
  const header = chunks[0].data;
  const idat = Buffer.concat(chunks.filter((chunk) => chunk.type === 'IDAT').map((chunk) => chunk.data));
  return {
    width: header.readUInt32BE(0), height: header.readUInt32BE(4), depth: header[8], colourType: header[9],
    pixels: inflateSync(idat),
  };
}

test('every embedded icon is an RGBA PNG of its module\'s size', () => {
  for (const { name } of written) {
    const icons = [...sourceText(name).matchAll(ICON)];
    assert.deepEqual(icons.map((match) => match[1]).sort(), EXPECTED[name][1].map(([icon]) => icon).sort(), name);
    for (const [, icon, url] of icons) {
      const size = EXPECTED[name][1].find(([listed]) => listed === icon)[1];
      const png = decodePng(url);
      assert.deepEqual([png.width, png.height, png.depth, png.colourType], [size, size, 8, 6], `${name} ${icon}`);
      assert.equal(png.pixels.length, size * (1 + 4 * size), `${name} ${icon}`);
    }
  }
});

test('a corrupted icon fails the check', () => {
  const [, , url] = [...sourceText('lumoui.advanced.ToolBar').matchAll(ICON)][0];
  const png = Buffer.from(url.slice(22), 'base64');
  png[20] ^= 1;  // inside IHDR: its CRC no longer agrees
  assert.throws(() => decodePng(`data:image/png;base64,${png.toString('base64')}`), /IHDR CRC/);
});
