/* tests/support/mms_client.c
 * A native Linux MMS client built on Debian's libmms, used only through its public calls: it
 * fetches an mms:// address into a file, so that the test server is checked by a client not
 * written from our own reading of the protocol.  Prints "length <bytes> header <bytes> packet
 * <bytes> seekable <0|1>" and exits 0 when the stream was read to its end, else 1. */
#include <libmms/mms.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: mms_client mms://host:port/file output\n");
        return 2;
    }
    mms_t* mms = mms_connect(NULL, NULL, argv[1], 100 * 1000 * 1000);
    if (!mms) {
        fprintf(stderr, "mms_connect failed\n");
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out) {
        mms_close(mms);
        return 1;
    }
    char buffer[65536];
    long long total = 0;
    for (;;) {
        int n = mms_read(NULL, mms, buffer, sizeof(buffer));
        if (n < 0) {
            fprintf(stderr, "mms_read failed\n");
            fclose(out);
            mms_close(mms);
            return 1;
        }
        if (n == 0)
            break;
        fwrite(buffer, 1, (size_t)n, out);
        total += n;
    }
    fclose(out);
    printf("length %u header %u packet %llu seekable %d read %lld\n", mms_get_length(mms),
           mms_get_asf_header_len(mms), (unsigned long long)mms_get_asf_packet_len(mms), mms_get_seekable(mms),
           total);
    mms_close(mms);
    return 0;
}
