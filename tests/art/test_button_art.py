"""The skin buttons' bitmaps against the pictures under them: outside its shape a button is the picture there, in
every state and on every picture it is shown over, so that no edge of its rectangle can be seen."""
import os
import sys
import unittest

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BITMAPS = os.path.join(ROOT, "res", "bitmaps")
sys.path.insert(0, os.path.join(ROOT, "res"))
from generate_art import LOOKS, PLACES  # noqa: E402


def ring(img, box):
    """The outermost pixels of box in img, which every button's shape leaves to the picture."""
    x, y, w, h = box
    points = [(x + i, y) for i in range(w)] + [(x + i, y + h - 1) for i in range(w)]
    points += [(x, y + j) for j in range(1, h - 1)] + [(x + w - 1, y + j) for j in range(1, h - 1)]
    return [img.getpixel(p) for p in points]


class ButtonArt(unittest.TestCase):
    def test_every_look_is_its_picture_outside_its_shape(self):
        pictures = {}
        for button, ((x, y), names) in PLACES.items():
            for look in LOOKS:
                art = Image.open(os.path.join(BITMAPS, "%s_%s.png" % (button, look))).convert("RGB")
                w, h = art.size
                for name in names:
                    if name not in pictures:
                        pictures[name] = Image.open(os.path.join(BITMAPS, name + ".png")).convert("RGB")
                    with self.subTest(button=button, look=look, picture=name):
                        self.assertEqual(ring(art, (0, 0, w, h)), ring(pictures[name], (x, y, w, h)))
                        # And the shape is drawn: the look differs from the picture inside its rectangle.
                        self.assertNotEqual(art, pictures[name].crop((x, y, x + w, y + h)))


if __name__ == "__main__":
    unittest.main()
