/* A plain LV2 plug-in that writes silence to its audio outputs. Built without
 * the framework and without any of Korvo, with as many ports as Korvo shows a
 * JACK host, it tells the hosts' behaviour with that many ports apart from
 * ours. */
#include <lv2/core/lv2.h>

#include <stdlib.h>
#include <string.h>

typedef struct {
    float* outputs[MANY_OUTPUTS_PORTS];
} ManyOutputs;

static LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* bundle,
                              const LV2_Feature* const* features) {
    (void)descriptor;
    (void)rate;
    (void)bundle;
    (void)features;
    return calloc(1, sizeof(ManyOutputs));
}

static void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    if (port < MANY_OUTPUTS_PORTS)
        ((ManyOutputs*)handle)->outputs[port] = (float*)data;
}

static void run(LV2_Handle handle, uint32_t frames) {
    ManyOutputs* self = (ManyOutputs*)handle;
    for (int i = 0; i < MANY_OUTPUTS_PORTS; ++i)
        if (self->outputs[i] != NULL)
            memset(self->outputs[i], 0, frames * sizeof(float));
}

static void cleanup(LV2_Handle handle) { free(handle); }

static const LV2_Descriptor descriptor = {MANY_OUTPUTS_URI, instantiate, connectPort, NULL, run, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &descriptor : NULL; }
