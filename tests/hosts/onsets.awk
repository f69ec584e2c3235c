# Onsets of hits in a stereo recording given as "sox -t dat" text lines
# (time, left, right): prints the frame at which each hit starts.
# A hit starts in a millisecond block whose peak is above thresh and ratio
# times the loudest of the 20 blocks before it, at the first frame above twice
# that earlier level (at least thresh / 4). Hits less than 50 ms apart are one.
/^;/ { next }
{
    a = $2 < 0 ? -$2 : $2
    b = $3 < 0 ? -$3 : $3
    x[n++] = a > b ? a : b
}
END {
    block = 48
    back = 20
    blocks = int(n / block)
    last = -1000
    for (i = 0; i < blocks; i++) {
        m = 0
        for (j = i * block; j < (i + 1) * block; j++)
            if (x[j] > m) m = x[j]
        peak[i] = m
    }
    for (i = back; i < blocks; i++) {
        before = 0
        for (k = i - back; k < i; k++)
            if (peak[k] > before) before = peak[k]
        if (peak[i] > thresh && peak[i] > ratio * before && i - last > 50) {
            level = before * 2 > thresh / 4 ? before * 2 : thresh / 4
            for (j = (i - 1) * block; x[j] <= level; j++)
                ;
            print j
            last = i
        }
    }
}
