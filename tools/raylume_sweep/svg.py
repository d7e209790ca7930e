"""The words the sweep's pictures are written in, as raylume_psf's
(analysis/svg.h): every element from one function, every text escaped."""

import re

# What XML cannot hold, or a terminal should not see: control characters,
# the lone surrogates that stand for bytes not in UTF-8 (as Python reads
# them from a command line), and U+FFFE and U+FFFF.
NOT_WELL_FORMED = re.compile("[\x00-\x1f\x7f\ud800-\udfff\ufffe\uffff]")
ENTITIES = {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;"}


def well_formed(text):
    """Each character XML refuses as \\xNN: the byte it stands for (a lone
    surrogate from a byte that is not UTF-8) or its own code (the rest, all
    below 0x100 but U+FFFE and U+FFFF, which are written as \\u)."""
    def escape(match):
        code = ord(match.group())
        if 0xdc80 <= code <= 0xdcff:
            return f"\\x{code - 0xdc00:02x}"
        return f"\\x{code:02x}" if code < 0x100 else f"\\u{code:04x}"
    return NOT_WELL_FORMED.sub(escape, text)


def xml_text(text):
    return re.sub("[&<>\"']", lambda m: ENTITIES[m.group()], well_formed(str(text)))


def number(value):
    return f"{value:.2f}"


def attributes(**named):
    """name="value" for every attribute given (not None); underscores in a
    name are hyphens, numbers are written to a hundredth of a pixel."""
    words = []
    for name, value in named.items():
        if value is None:
            continue
        if isinstance(value, float):
            value = number(value)
        words.append(f'{name.rstrip("_").replace("_", "-")}="{xml_text(value)}"')
    return " ".join(words)


STYLE = (".grid{stroke:#e3e3e3;stroke-width:1}.tick{font-size:11px;fill:#444}.label{font-size:13px;fill:#222}"
         ".title{font-size:18px;font-weight:bold;fill:#111}.subtitle{font-size:12px;fill:#555}"
         ".note{font-size:11px;fill:#555}")


def start(width, height):
    return [f'<svg xmlns="http://www.w3.org/2000/svg" {attributes(width=width, height=height)} '
            f'viewBox="0 0 {width} {height}" font-family="Helvetica, Arial, sans-serif">',
            f"<style>{STYLE}</style>", f'<rect {attributes(width=width, height=height)} fill="#fff"/>']


def finish(elements):
    return "\n".join(elements + ["</svg>"]) + "\n"


def text(x, y, words, css_class, anchor=None, fill=None, bold=False, rotate=None):
    transform = None if rotate is None else f"rotate({number(rotate)} {number(x)} {number(y)})"
    named = attributes(x=float(x), y=float(y), class_=css_class, text_anchor=anchor, fill=fill,
                       font_weight="bold" if bold else None, transform=transform)
    return f"<text {named}>{xml_text(words)}</text>"


def rect(x, y, width, height, **paint):
    return f"<rect {attributes(x=float(x), y=float(y), width=float(width), height=float(height), **paint)}/>"


def circle(x, y, radius, **paint):
    return f"<circle {attributes(cx=float(x), cy=float(y), r=float(radius), **paint)}/>"


def line(x1, y1, x2, y2, **paint):
    return f"<line {attributes(x1=float(x1), y1=float(y1), x2=float(x2), y2=float(y2), **paint)}/>"


def polyline(points, **paint):
    return f'<polyline {attributes(**paint)} points="{" ".join(f"{number(x)},{number(y)}" for x, y in points)}"/>'


def group(elements, **paint):
    return [f"<g {attributes(**paint)}>", *elements, "</g>"]


def clip_path(identifier, x, y, width, height):
    return f'<clipPath id="{xml_text(identifier)}">{rect(x, y, width, height)}</clipPath>'
