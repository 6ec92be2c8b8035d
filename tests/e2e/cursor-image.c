// SPDX-License-Identifier: MIT
/* Prints a checksum of the cursor that the X server shows at the pointer
 * now, with its size: "WIDTHxHEIGHT CHECKSUM". Two different checksums are
 * two different cursors, whatever theme draws them. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdint.h>
#include <stdio.h>

int main(int argc, char* argv[])
{
    (void)argc;
    Display* display = XOpenDisplay(NULL);
    int event, error;
    if (display == NULL || !XFixesQueryExtension(display, &event, &error)) {
        fprintf(stderr, "%s: cannot open the display or it has no XFIXES\n", argv[0]);
        return 1;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == NULL) {
        fprintf(stderr, "%s: no cursor image\n", argv[0]);
        return 1;
    }
    /* FNV-1a over the pixels, which Xlib hands over one to an unsigned long. */
    uint64_t sum = 14695981039346656037u;
    for (int i = 0; i < image->width * image->height; ++i) {
        sum ^= (uint32_t)image->pixels[i];
        sum *= 1099511628211u;
    }
    printf("%ux%u %016llx\n", image->width, image->height, (unsigned long long)sum);
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
