// The compose editor's side of the bridge. Every report goes through
// zarizoCall(name, ...args); the host runs zarizoStart once per page load.
var zarizoPressedKeys = [];
var zarizoBridge = null;
var zarizoQueue = [];

new QWebChannel(qt.webChannelTransport, function (channel) {
  zarizoBridge = channel.objects.EditorBridge;
  var queued = zarizoQueue;
  zarizoQueue = [];
  queued.forEach(function (call) { zarizoBridge.postMessage(call[0], call[1]); });
});

// The arguments go as the array itself: the channel's message carries it
// once, not as a text that the host would read a second time.
function zarizoCall(name) {
  var args = Array.prototype.slice.call(arguments, 1);
  if (zarizoBridge) zarizoBridge.postMessage(name, args);
  else zarizoQueue.push([name, args]);
}

// A quoted reply's whole body goes in slices: the host reads each report
// in one go on its UI thread, and one slice at a time leaves it free to
// draw in between. The last slice is the report itself.
var zarizoSliceChars = 8192;
// The host reads the channel's message as JSON text, where a string with
// no escape in it is taken in one pass but one with an escape (every quote
// of markup has one) a character at a time, many times slower. So each
// character JSON would escape (quote, backslash, control characters, half
// of a pair alone) and the '%' that marks them go as '%' and the four hex
// digits of the character; the host turns them back.
var zarizoEscaped = /[%"\\\u0000-\u001f]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;
function zarizoPlain(text) {
  return text.replace(zarizoEscaped, function (c) {
    var hex = c.charCodeAt(0).toString(16);
    return '%' + '0000'.slice(hex.length) + hex;
  });
}

// The page writes a <pre> whose text opens with a line break as "<pre>\n…",
// and a parser reading that back drops the break. Where the editor holds
// such a block its markup is written from a copy in which that break is
// doubled, so that the host reads back the text the page shows.
var zarizoPreformatted = /<(pre|listing|textarea)[\s>]/i;
function zarizoMarkup(contents) {
  var editable = document.querySelector('.note-editable');
  if (!editable || !zarizoPreformatted.test(contents)) return contents;
  var opensWithBreak = function (block) {
    var first = block.firstChild;
    return first && first.nodeType === 3 && first.nodeValue.charAt(0) === '\n';
  };
  var blocks = Array.prototype.slice.call(editable.querySelectorAll('pre, listing, textarea'));
  if (!blocks.some(opensWithBreak)) return contents;
  var copy = editable.cloneNode(true);
  copy.querySelectorAll('pre, listing, textarea').forEach(function (block) {
    if (opensWithBreak(block)) block.firstChild.nodeValue = '\n' + block.firstChild.nodeValue;
  });
  return copy.innerHTML;
}

function zarizoReportContent(contents) {
  contents = zarizoMarkup(contents);
  var at = 0;
  while (contents.length - at > zarizoSliceChars) {
    var end = at + zarizoSliceChars;
    // A character written as two code units stays whole.
    var unit = contents.charCodeAt(end - 1);
    if (unit >= 0xD800 && unit <= 0xDBFF) end -= 1;
    zarizoCall('contentSlice', zarizoPlain(contents.substring(at, end)));
    at = end;
  }
  zarizoCall('onChangeContent', zarizoPlain(at === 0 ? contents : contents.substring(at)));
}

function splitRange() {
  return $('#summernote-2').summernote('createRange').splitText();
}

function zarizoHeight() {
  var editable = $('div.note-editable');
  var total = 0;
  var children = editable.children();
  if (children.length > 0) {
    children.each(function () { total += $(this).outerHeight(true); });
  } else {
    total = $('div.note-placeholder').outerHeight() || 0;
  }
  total += parseInt(editable.css('padding-top'), 10) || 0;
  total += parseInt(editable.css('padding-bottom'), 10) || 0;
  // Line breaks and text straight inside the area are no children.
  var scrolled = editable.length ? editable[0].scrollHeight : 0;
  if (children.length > 0 && scrolled > total) total = scrolled;
  zarizoCall('setHeight', total);
  return total;
}

function zarizoFormat() {
  var has = function (c) { try { return document.queryCommandState(c); } catch (e) { return false; } };
  var value = function (c) { try { return document.queryCommandValue(c); } catch (e) { return ''; } };
  var sel = window.getSelection();
  var node = sel && sel.rangeCount > 0 ? sel.getRangeAt(0).commonAncestorContainer : null;
  var parent = node ? (node.nodeType === 1 ? node : node.parentElement) : null;
  var listStyle = '';
  if (parent && parent.closest) {
    var list = parent.closest('.note-editable ol, .note-editable ul');
    if (list) listStyle = window.getComputedStyle(list).listStyleType;
  }
  var style = parent ? window.getComputedStyle(parent) : null;
  zarizoCall('FormatSettings', {
    style: value('formatBlock'),
    fontName: value('fontName'),
    fontSize: value('fontSize') || 16,
    font: [has('bold'), has('italic'), has('underline')],
    miscFont: [has('strikeThrough'), has('superscript'), has('subscript')],
    color: [value('foreColor'), value('hiliteColor')],
    paragraph: [has('insertUnorderedList'), has('insertOrderedList')],
    listStyle: listStyle,
    lineHeight: style ? style.lineHeight : '',
    direction: style ? style.direction : '',
    align: [has('justifyLeft'), has('justifyCenter'), has('justifyRight'), has('justifyFull')]
  });
}

function zarizoKeyCode(e) {
  return e.charCode || e.keyCode || e.which;
}

// A key let go while the page was hidden or had no focus never reports
// its release here: the page serves every compose window, and a Ctrl kept
// from the Ctrl+Enter that sent the last mail would turn the next one's
// a, c and v into shortcuts. The host forgets its own list with the page's.
function zarizoResetKeys() {
  zarizoPressedKeys = [];
  return true;
}

// Each key event says which modifiers are really down: a modifier the list
// still holds but the event does not is a release the page never saw, and
// one the event has but the list lacks was pressed before the page had the
// keys. The host hears of both, so its list agrees with the page's.
function zarizoSyncModifiers(e, key) {
  [[91, e.ctrlKey || e.metaKey], [16, e.shiftKey]].forEach(function (pair) {
    var code = pair[0], down = pair[1], listed = zarizoPressedKeys.indexOf(code) >= 0;
    if (code === key) return;
    if (down && !listed) {
      zarizoPressedKeys.push(code);
      zarizoCall('onKeyDown', code);
    } else if (!down && listed) {
      zarizoPressedKeys = zarizoPressedKeys.filter(function (k) { return k !== code; });
      zarizoCall('onKeyUp', code);
    }
  });
}

window.addEventListener('blur', zarizoResetKeys);
document.addEventListener('visibilitychange', zarizoResetKeys);

// The quoted mail of a reply or forward, when the body ends with it.
function zarizoTrailingQuote(editable) {
  var last = editable.lastChild;
  while (last && last.nodeType === 3 && !/\S/.test(last.nodeValue)) last = last.previousSibling;
  if (!last || last.nodeType !== 1) return null;
  var quote = 'blockquote, .gmail_quote';
  return last.matches(quote) || last.querySelector(quote) ? last : null;
}

// The editable area is only as tall as its text: a press on the page below
// it (or beside it) would focus the page but not the text, and the keys
// typed next would go nowhere. The caret goes to the nearest text instead,
// as in every mail editor; below a quoted mail that would be the quote's
// last line, so there it goes to a new line of its own after the quote.
document.addEventListener('mousedown', function (e) {
  if (e.button !== 0) return;
  var editable = document.querySelector('.note-editable');
  if (!editable || editable.contains(e.target)) return;
  // The picture resize handles and other editor controls take their own presses.
  if (e.target.closest && e.target.closest('.note-control-selection, .note-popover, .note-modal')) return;
  e.preventDefault();
  var box = editable.getBoundingClientRect();
  var quote = e.clientY >= box.bottom ? zarizoTrailingQuote(editable) : null;
  if (quote) {
    var line = document.createElement('div');
    line.appendChild(document.createElement('br'));
    editable.insertBefore(line, quote.nextSibling);
    editable.focus({ preventScroll: true });
    var after = document.createRange();
    after.setStart(line, 0);
    after.collapse(true);
    var s = window.getSelection();
    s.removeAllRanges();
    s.addRange(after);
    return;
  }
  var x = Math.min(Math.max(e.clientX, box.left + 1), box.right - 1);
  var y = Math.min(Math.max(e.clientY, box.top + 1), box.bottom - 1);
  editable.focus({ preventScroll: true });
  var range = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
  if (!range || !editable.contains(range.startContainer)) {
    range = document.createRange();
    range.selectNodeContents(editable);
    range.collapse(false);
  }
  var sel = window.getSelection();
  sel.removeAllRanges();
  sel.addRange(range);
}, true);

function zarizoStart(o) {
  var $e = $('#summernote-2');
  $e.summernote({
    prettifyHtml: false,
    placeholder: o.hint || '',
    tabsize: 2,
    height: o.height,
    toolbar: false,
    popover: { image: [], link: [], table: [], air: [] },
    disableGrammar: false,
    disableDragAndDrop: true,
    spellCheck: !!o.spellCheck,
    maximumFileSize: 10485760,
    callbacks: {
      onKeydown: function (e) {
        var length = $('.note-editable').text().length;
        var code = zarizoKeyCode(e);
        // The left Command key reports 91; Ctrl (17) stands in for it here.
        if (code === 17) code = 91;
        zarizoSyncModifiers(e, code);
        if (zarizoPressedKeys.indexOf(code) < 0) zarizoPressedKeys.push(code);
        zarizoCall('onKeyDown', code);
        // Only a Ctrl that is down in this very event makes a shortcut.
        var command = e.ctrlKey || e.metaKey;
        if (code === 27) { e.preventDefault(); return false; }
        if (code === 13 && command) { e.preventDefault(); return false; }
        // Copy, paste and select-all are the host's: it pastes plain text.
        if (command && (code === 67 || code === 86 || code === 65)) { e.preventDefault(); return false; }
        if (code === 9) { e.preventDefault(); return false; }
        zarizoCall('totalChars', length);
      },
      onKeyup: function (e) {
        var code = zarizoKeyCode(e);
        if (code === 17) code = 91;
        zarizoPressedKeys = zarizoPressedKeys.filter(function (k) { return k !== code; });
        zarizoCall('onKeyUp', code);
      },
      onEnter: function (e) {
        e.preventDefault();
        document.execCommand('insertLineBreak');
      },
      onImageUpload: function (files) {
        var file = files[0];
        if (!file) return;
        var reader = new FileReader();
        var report = function (data) {
          zarizoCall('onImageUpload', {
            base64: data, lastModified: file.lastModified, name: file.name, size: file.size, type: file.type
          });
        };
        reader.onload = function () { report(reader.result); };
        reader.onerror = function () { report('<an error occurred>'); };
        reader.readAsDataURL(file);
      }
    }
  });
  $e.summernote('code', '');
  $e.summernote('fullscreen.toggle');
  zarizoHeight();
  $e.on('summernote.change', function (_, contents) { zarizoReportContent(contents); });
  $e.on('summernote.blur', zarizoResetKeys);
  document.onselectionchange = zarizoFormat;
  $('.note-editable').first().attr('inputmode', 'text');
  (o.events || []).forEach(function (ev) {
    $e.on('summernote.' + ev.event, function () { zarizoCall(ev.handler, 'fired'); });
  });
  return true;
}

// The host's colours (its light or dark theme); replaced on every change.
function zarizoTheme(css) {
  var style = document.getElementById('zarizo-theme');
  if (!style) {
    style = document.createElement('style');
    style.id = 'zarizo-theme';
    document.head.appendChild(style);
  }
  style.textContent = css;
  return true;
}

// The host's scrolling area holds the web view over the part of the editor
// it shows, and scrolls the page to match (the page never scrolls for the
// wheel: its root does not overflow). A scroll the page makes itself (the
// caret kept in sight, a clamp) goes back with the number of the host's last
// scroll, so that the host can tell a report its own later scroll overtook.
var zarizoScrollNumber = 0;
var zarizoKnownTop = 0;

function zarizoScrollTo(top, number) {
  var root = document.scrollingElement;
  zarizoScrollNumber = number;
  root.scrollTop = top;
  zarizoKnownTop = Math.round(root.scrollTop);
  if (zarizoKnownTop !== Math.round(top)) zarizoCall('pageScrolled', zarizoKnownTop, number);
  return true;
}

window.addEventListener('scroll', function () {
  var top = Math.round(document.scrollingElement.scrollTop);
  if (top === zarizoKnownTop) return;
  zarizoKnownTop = top;
  zarizoCall('pageScrolled', top, zarizoScrollNumber);
}, { passive: true });

// The height the host gives the editor: the document is never shorter, so
// the page scrolls as far down as the host's view of it goes.
function zarizoFrame(height) {
  document.documentElement.style.minHeight = height + 'px';
  return true;
}

// The app's zoom on the page; the height reports follow it.
function zarizoZoom(factor) {
  document.body.style.zoom = factor;
  zarizoHeight();
  return true;
}
