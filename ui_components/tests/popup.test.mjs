// The popup card: its theme groups, the two-button limit, the close button
// and the landscape listener that lives from appearing to disappearing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadComponentModule, construct, render, runtime, mediaQueryListeners, resetPlatformCalls } from './harness.mjs';

const { Popup, PopupComponent, defaultTheme } = await loadComponentModule('lumoui.advanced.Popup');
const attr = (node, name) => node.attrs.find((each) => each.name === name)?.args[0];

test('the default theme\'s groups', () => {
  assert.deepEqual(Object.keys(defaultTheme).sort(), ['button', 'closeButton', 'icon', 'message', 'title', 'windows']);
  assert.deepEqual(Object.keys(defaultTheme.icon).sort(), ['borderRadius', 'fillColor', 'margin', 'size']);
  assert.deepEqual(Object.keys(defaultTheme.title).sort(), ['fontColor', 'fontSize', 'fontWeight', 'margin', 'minFontSize']);
  assert.deepEqual(Object.keys(defaultTheme.button).sort(), ['backgroundColor', 'fontColor', 'fontSize', 'fontWeight',
    'hoverColor', 'margin', 'minFontSize', 'padding', 'textMargin']);
  assert.deepEqual(Object.keys(defaultTheme.message).sort(), ['fontColor', 'fontSize', 'fontWeight', 'plainFontColor']);
  assert.deepEqual(Object.keys(defaultTheme.closeButton).sort(), ['backgroundColor', 'fillColor', 'hoverColor', 'image',
    'imageSize', 'margin', 'padding', 'size']);
  assert.deepEqual([defaultTheme.title.minFontSize, defaultTheme.button.minFontSize, defaultTheme.icon.fillColor], [12, 9, '']);
  assert.deepEqual(defaultTheme.windows.padding, { top: 12, bottom: 12, left: 12, right: 12 });
});

test('the builder keeps two buttons; close and buttons act', () => {
  runtime.reset();
  const calls = [];
  const host = construct(class Host extends ViewPU {
    initialRender() {
      Popup.call(this, {
        title: { text: 'T' }, message: { text: 'M' }, onClose: () => calls.push('close'),
        buttons: ['one', 'two', 'three'].map((text) => ({ text, action: () => calls.push(text) })),
      });
    }
  });
  render(host);
  const buttons = runtime.findAll('Button');
  assert.equal(buttons.length, 3);  // close, first, second
  buttons.forEach((button) => attr(button, 'onClick')());
  assert.deepEqual(calls, ['close', 'one', 'two']);
});

test('options that are no object give an empty card', () => {
  for (const options of [null, 'text', 5]) {
    runtime.reset();
    render(construct(class Host extends ViewPU {
      initialRender() {
        Popup.call(this, options);
      }
    }));
    assert.equal(runtime.findAll('PopupComponent').length, 1, String(options));
  }
});

test('landscape changes the scroll height; the listener goes with the card', () => {
  resetPlatformCalls();
  runtime.reset();
  const view = construct(PopupComponent, { message: { text: 'only a message' }, showClose: false });
  view.aboutToAppear();
  render(view);
  assert.equal(runtime.findAll('Button').length, 0);
  const [listener] = mediaQueryListeners;
  assert.equal(listener.condition, '(orientation: landscape)');
  const portrait = view.getScrollMaxHeight();
  listener.change(true);
  assert.equal(view.currentScreenStatus, true);
  assert.equal(view.beforeScreenStatus, false);
  assert.ok(view.getScrollMaxHeight() < portrait);
  // Without a title the message takes the primary colour.
  assert.equal(view.getMessageFontColor(), defaultTheme.message.plainFontColor);
  view.aboutToDisappear();
  assert.equal(listener.callbacks.length, 0);
  view.aboutToBeDeleted();
});
