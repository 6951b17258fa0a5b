export declare const TRANSFER_PART_BYTES: number;
export declare const PAGE_CALL: string;
