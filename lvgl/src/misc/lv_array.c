/**
 * @file lv_array.c
 * Growable arrays of pointers used for the object, timer and registry lists.
 */
#include "../core/lv_obj_private.h"

bool lv_ptr_array_insert(void *** arr, uint32_t * cnt, uint32_t index, void * p)
{
    void ** n = realloc(*arr, (*cnt + 1) * sizeof(void *));
    if(n == NULL) return false;
    if(index > *cnt) index = *cnt;
    memmove(&n[index + 1], &n[index], (*cnt - index) * sizeof(void *));
    n[index] = p;
    *arr = n;
    (*cnt)++;
    return true;
}

bool lv_ptr_array_add(void *** arr, uint32_t * cnt, void * p)
{
    return lv_ptr_array_insert(arr, cnt, *cnt, p);
}

int32_t lv_ptr_array_index(void * const * arr, uint32_t cnt, const void * p)
{
    for(uint32_t i = 0; i < cnt; i++) {
        if(arr[i] == p) return (int32_t)i;
    }
    return -1;
}

bool lv_ptr_array_remove(void *** arr, uint32_t * cnt, void * p)
{
    int32_t idx = lv_ptr_array_index(*arr, *cnt, p);
    if(idx < 0) return false;
    memmove(&(*arr)[idx], &(*arr)[idx + 1], (*cnt - (uint32_t)idx - 1) * sizeof(void *));
    (*cnt)--;
    if(*cnt == 0) {
        free(*arr);
        *arr = NULL;
    }
    return true;
}
