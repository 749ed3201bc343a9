#!/usr/bin/env python3
"""Renders the plots of a simulator report.html to PNG files, for review without a browser.

    tools/report_pictures.py sim-out/report.html sim-out/pictures

Needs rsvg-convert (Debian package librsvg2-bin); each inline SVG becomes plot-NN.png.
"""
import os, re, subprocess, sys

def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    html, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    svgs = re.findall(r"<svg.*?</svg>", open(html, encoding="utf-8").read(), re.S)
    for i, svg in enumerate(svgs):
        png = os.path.join(out, f"plot-{i:02d}.png")
        subprocess.run(["rsvg-convert", "-f", "png", "-o", png], input=svg.encode(), check=True)
        print(png)

if __name__ == "__main__":
    main()
